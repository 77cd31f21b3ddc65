// The fixture kit's one call forgets the state of the Z-level modules together with that of
// the libraries below them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cam/part_boxes.h"
#include "sys/reports.h"
#include "tests/support/module_state.h"
#include "zlevel/bezier.h"
#include "zlevel/cutter_models.h"
#include "zlevel/operation_settings.h"
#include "zlevel/stock_grid.h"
#include "zlevel/vectors.h"

namespace {

// Each case runs the same three steps: change one module's state, see that at_start turns false,
// then reset and see it turn true again.
TEST(ModuleState, ZLevelModulesAndTheLibrariesBelowAreBackToTheirStart) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool()> at_start;
  };
  const Case cases[] = {
      {"vectors", [] { zlevel::set_epsilon(0.5f); }, [] { return zlevel::get_epsilon() == 0.001f; }},
      {"bezier", [] {
         // Any fit that leaves at least one segment will do here, because the case only asks
         // whether segment_count goes back to 0.
         const zlevel::Point3 line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
         zlevel::fit_bezier(3, line);
       },
       [] { return zlevel::segment_count() == 0; }},
      {"stock grid", [] { ASSERT_EQ(zlevel::create_grid(1, 0, 4, 0, 4, 0, 10), 0); },
       [] { return zlevel::stock_grid().heights == nullptr && zlevel::get_grid_step() == 0.0f; }},
      {"cutter models", [] { ASSERT_GE(zlevel::create_cutter(0, 5, 10, 0.1f), 0); },
       [] { return zlevel::cutter_count() == 0 && zlevel::cutter_at(0) == nullptr; }},
      {"operation settings", [] { zlevel::operation_settings().numtool = 12; },
       [] { return zlevel::operation_settings().numtool == 0; }},
      {"part boxes", [] { cam::boxini(); },
       [] {
         std::array<float, 6> box{};
         cam::boxget(box);
         return box == std::array<float, 6>{};
       }},
      {"reports", [] { sys::set_trace(1); }, [] { return !sys::trace_on(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // An ASSERT inside a lambda only returns from that lambda, so a failed change has to stop the
    // test here.
    ASSERT_FALSE(HasFatalFailure());
    // This shows that the change can be seen at all; without it a reset that does nothing would
    // pass the last check.
    EXPECT_FALSE(c.at_start());
    testkit::reset_all_modules();
    EXPECT_TRUE(c.at_start());
  }
}

}  // namespace
