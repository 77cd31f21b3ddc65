#pragma once
// Faceted cutter models: closed triangle meshes of flat, ball and bull-nose end mills with a
// cylindrical shank, their edge lists, and per facet the data the stock grid's rasteriser
// stamps with. Models sit in a small process-wide table and are named by their slot.
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "zlevel/contour_model.h"

namespace zlevel {

struct Facet {
  Point3 normal;           // outward direction for the facing and vertical tests
  int v[3] = {0, 0, 0};    // vertex indices; sorted by y (then x) once prepared
  int facing = 1;          // set by the sweeps
  int kind = 0;            // rasterisation kind 0 .. 4; 0 is never stamped
  // Plane gradient: z = gx x + gy y + k over the facet. The stamp works the edges out from the
  // placed vertices, so that a facet and its neighbour of another path see one edge in the same
  // numbers; no edge slope is kept here.
  float gx = 0.0f, gy = 0.0f;
};

struct Edge {
  int a = -1, b = -1;      // vertex indices, a < b
  int f0 = -1, f1 = -1;    // the two facets that share the edge
};

// The tool's reference point is the origin: the centre of the flat end, of the ball, or of
// the circle of corner centres. The shank rises to z = height; the cutting part is at z <= 0.
struct CutterMesh {
  int nPts = 0;
  std::vector<Point3> pts;
  int nFacets = 0;
  std::vector<Facet> facets;
  int nEdges = 0;
  std::vector<Edge> edges;
  int firstSwept = 0;      // facets before it (top fan, shank) are never stamped
};

constexpr int kCutterSlots = 11;

// Builds a model and puts it into the next slot: flat when corner is 0, ball (of radius
// corner) when radius is 0, else bull-nose. Returns the slot (0 .. 10), or -1 when the table
// is full, the grid step is negative, or the model cannot be built (radii or tolerance
// outside the construction domain, memory).
int create_cutter(float corner, float radius, float height, float tol);

// Destroys the model of a slot and empties the slot; the slot is not reused. Bad or empty
// slots are ignored.
void delete_cutter(int slot);

// The model of a slot, or nullptr for a bad or empty slot.
CutterMesh* cutter_at(int slot);

// Slots used so far.
int cutter_count();

// Every model destroyed and every slot free again, as in a new process (for the tests).
void reset_cutter_models();

// Builds and prepares a model; nullptr when the radii or the tolerance are outside the
// construction domain (radius not above 0 or not finite, tolerance not above 0, corner not
// below the radius) or memory runs out.
std::unique_ptr<CutterMesh> make_flat_cutter(float radius, float height, float tol);
std::unique_ptr<CutterMesh> make_ball_cutter(float radius, float height, float tol);
std::unique_ptr<CutterMesh> make_bull_cutter(float corner, float radius, float height, float tol);

// Builds the edge list and the rasterisation data of every facet (its sorted vertices, kind and
// plane gradient). Returns 0, or -1 when the edges found do not match nEdges.
int prepare_cutter(CutterMesh& mesh);

// Text dumps of the lower facets at a position, or of the facets and silhouette sides of a
// move. Nothing happens for an empty slot or a file that cannot be opened.
void write_cutter_facets(std::string_view path, int slot, float x, float y, float z);
void write_swept_facets(std::string_view path, int slot, float x1, float y1, float z1, float x2,
                        float y2, float z2);
void write_mesh_facets(std::string_view path, const CutterMesh& mesh, const Point3& p);
void write_mesh_swept_facets(std::string_view path, CutterMesh& mesh, const Point3& p1,
                             const Point3& p2);
// "3" and the three vertices; 0, or -1 when the write fails.
int write_facet(std::FILE* file, const Point3& a, const Point3& b, const Point3& c);

}  // namespace zlevel
