#pragma once
// Tests of the windowed polyline base and the drops onto it: the zone of the drilling tests
// with a part catalogue and a polyline base written by the fixture kit, and every state of the
// copy, the drops and the part model forgotten before and after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cam/part_model.h"
#include "drillcycle/base_drop.h"
#include "drillcycle/base_window.h"
#include "drillcycle/dynamic_arrays.h"
#include "drillcycle/kernel_setup.h"
#include "drillcycle/tests/drill_test_support.h"
#include "tests/support/part_model_fixtures.h"
#include "utils/progress_bar.h"

namespace drilltest {

using Facets = std::vector<testkit::BaseFacet>;

// A window that holds every test part.
struct TestWindow {
  float xmin = -1000, xmax = 1000, ymin = -1000, ymax = 1000;
};

class BaseZone : public DrillTest {
 protected:
  void SetUp() override {
    forget_base();
    DrillTest::SetUp();
  }
  void TearDown() override {
    forget_base();
    DrillTest::TearDown();
  }
  // Before the record units are closed, so that no unit is closed under a later owner.
  static void forget_base() {
    drillcycle::reset_base_window();
    drillcycle::reset_base_drop();
    drillcycle::reset_dynamic_arrays();
    drillcycle::reset_kernel();
    cam::reset_part_model();
    utils::reset_progress();
  }
  // One row per facet list for the entities 10 on, all in use, and the catalogue.
  void write_base(const std::vector<Facets>& rows, float offset = 0.0f) {
    testkit::PolylineBase b;
    for (size_t i = 0; i < rows.size(); ++i) b.add_row(10 + static_cast<int>(i), rows[i], offset);
    write_base(b, static_cast<int>(rows.size()));
  }
  void write_base(const testkit::PolylineBase& b, int entities) {
    b.write(box);
    testkit::catalogue_of(entities).write(box);
  }
  // The copy for a tool of corner and flat radii, with the kernel's tool values of such a tool
  // without a floor, as the kernel's set-up leaves them.
  static void build(float corner, float flat, const TestWindow& w = {}) {
    drillcycle::set_kernel_tool(corner, flat > 0 ? corner + flat : 0, 0, -99999, 0, 0);
    drillcycle::inibase(corner, flat, w.xmin, w.xmax, w.ymin, w.ymax);
  }
};

// The square [-half, half]^2 at height z.
inline Facets square(float half, float z) {
  return {testkit::polygon_facet({{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}})};
}

}  // namespace drilltest
