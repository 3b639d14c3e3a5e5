// Writes the demo base map of twelve journals (four of them the journals of
// examples/data.txt): make_tavlo [path], by default examples/tavlo.dbf.
#include <cstdio>
#include <exception>
#include <string>

#include "kit/base_map.h"
#include "platform/table.h"

namespace {

// Holds one base-map row: the id, the full title, the cited-journal abbreviation, the map
// coordinates and the cluster number. The cluster must be 1 to 4 to index kColours.
struct Journal {
  int id;
  const char* title;
  const char* citedj;
  double x, y;
  int cluster;
};

const Journal kJournals[] = {
    {1, "Journal of Synthetic Bibliometrics", "J SYNTH BIBLIOM", 0.8123, 0.4410, 1},
    {2, "Annals of Imaginary Science", "ANN IMAG SCI", -1.2034, 0.7702, 2},
    {3, "Review of Fictional Networks", "REV FICT NETW", 0.5531, -0.6120, 1},
    {4, "Quarterly of Made-Up Studies", "Q MADE-UP STUD", -0.3307, -0.9015, 3},
    {5, "Nature", "NATURE", 0.0412, 0.0875, 2},
    {6, "Science", "SCIENCE", 0.1120, 0.1034, 2},
    {7, "Cell", "CELL", -1.5120, -0.2210, 4},
    {8, "Scientometrics", "SCIENTOMETRICS", 0.9901, 0.5120, 1},
    {9, "Journal of Informetrics", "J INFORMETR", 1.0455, 0.4732, 1},
    {10, "Research Policy", "RES POLICY", 1.4870, -0.3315, 3},
    {11, "Proceedings of the Royal Society A, Mathematical, Physical and Engineering Sciences",
     "P ROY SOC A-MATH PHY", -0.7702, 0.9811, 4},
    {12, "Journal of the American Society for Information Science and Technology",
     "J AM SOC INF SCI TEC", 0.8870, 0.6012, 1},
};

// The colour of each cluster, 1 to 4.
const int kColours[4][3] = {{230, 25, 75}, {60, 180, 75}, {0, 130, 200}, {245, 130, 48}};

}  // namespace

int main(int argc, char** argv) {
  // Without an argument the path is relative to the working directory, so run the tool from the
  // folder that holds examples.
  const std::string path = argc > 1 ? argv[1] : "examples/tavlo.dbf";
  try {
    // Fields are set by name through t.field, so the writes do not depend on the layout's column
    // order. Each journal gets weight 1 and npubl 0, and its cluster also fills blondel.
    w2d::Table t = w2d::create_table(path, w2d::test::base_map_layout(254));
    for (const Journal& j : kJournals) {
      t.append_blank();
      t.set_number(t.field("id"), j.id);
      t.set_text(t.field("title"), j.title);
      t.set_text(t.field("citedj"), j.citedj);
      t.set_number(t.field("x"), j.x);
      t.set_number(t.field("y"), j.y);
      t.set_number(t.field("weight"), 1);
      t.set_number(t.field("npubl"), 0);
      t.set_number(t.field("cluster"), j.cluster);
      t.set_number(t.field("blondel"), j.cluster);
      // cluster - 1 turns the 1-based cluster into a row of kColours, giving its red, green and
      // blue values.
      const int* colour = kColours[j.cluster - 1];
      t.set_number(t.field("red"), colour[0]);
      t.set_number(t.field("green"), colour[1]);
      t.set_number(t.field("blue"), colour[2]);
    }
    t.close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_tavlo: %s\n", e.what());
    return 1;
  }
  return 0;
}
