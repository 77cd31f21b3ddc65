/*
 * Sweeps a ball cutter mesh from (0, 0) to (5, 0) and prints the grid height at the node nearest
 * (-1.5, -1.5), after listing the swept facets with a vertex there.
 */
#include <cstdio>
#include "zlevel/stock_grid.h"
#include "zlevel/cutter_models.h"
using namespace zlevel;
extern int g_wi, g_wj;
int main(){
  create_grid(0.25f, 0, 5, 0, 0, 3 + 0.75f, 100);
  auto m = make_ball_cutter(3, 10, 0.1f);
  const StockGrid& g = stock_grid();
  // Adding 0.5 before the cast rounds to the nearest node, provided the quotient is not negative.
  g_wi = (int)((-1.5f - g.ox)/g.step + 0.5f); g_wj = (int)((-1.5f - g.oy)/g.step + 0.5f);
  printf("node %d %d at %g %g\n", g_wi, g_wj, g.ox + g_wi*g.step, g.oy+g_wj*g.step);
  for (int k = m->firstSwept; k < m->nFacets; ++k) { auto&f=m->facets[k]; for(int i=0;i<3;i++){auto p=m->pts[f.v[i]]; if (std::abs(p.x+1.5f)<0.01f && std::abs(p.y+1.5f)<0.01f) printf("facet %d kind %d vertex %.9g %.9g n=(%g %g %g)\n",k,f.kind,p.x,p.y,f.normal.x,f.normal.y,f.normal.z);} }
  float xs[]={0,5},ys[]={0,0},zs[]={0,0};
  sweep_mesh_path(*m,2,xs,ys,zs);
  printf("h=%g\n", g.heights[g_wj*g.width+g_wi]);
}
