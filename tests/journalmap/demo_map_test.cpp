// The demo base map examples/tavlo.dbf laid under the journals of the demo
// export examples/data.txt: the whole map file and the diversity.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "journalmap/fixtures.h"
#include "journalmap/stage_list.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace w2d::test {
namespace {

using namespace fixtures;

TEST(DemoMap, DemoExportOverDemoBaseMap) {
  const std::string examples = std::string(WOS2DBF_SOURCE_DIR) + "/examples/";
  // The source titles of the demo export, one "SO " line per record.
  std::vector<std::string> sources;
  std::istringstream data(read_file(examples + "data.txt"));
  for (std::string line; std::getline(data, line);)
    if (line.rfind("SO ", 0) == 0) sources.push_back(std::string(rtrim(line.substr(3))));
  ASSERT_EQ(sources.size(), 5u);

  TempDir dir;
  std::filesystem::copy_file(examples + "tavlo.dbf", "tavlo.dbf");
  make_core(sources);
  MapRun run;
  run_map_stages(run, MapStage::diversity);

  EXPECT_EQ(read_file("tavlo.txt"),
            "id,label,description,x,y,normalized weight,cluster"
            "\n1,J SYNTH BIBLIOM,Journal of Synthetic Bibliometrics,0.8123,0.4410,0.79,1"
            "\n2,ANN IMAG SCI,Annals of Imaginary Science,-1.2034,0.7702,0.50,2"
            "\n3,REV FICT NETW,Review of Fictional Networks,0.5531,-0.6120,0.50,1"
            "\n4,Q MADE-UP STUD,Quarterly of Made-Up Studies,-0.3307,-0.9015,0.50,3"
            "\n5,,Nature,0.0412,0.0875,0.01,1000"
            "\n6,,Science,0.1120,0.1034,0.01,1000"
            "\n7,,Cell,-1.5120,-0.2210,0.01,1000"
            "\n8,,Scientometrics,0.9901,0.5120,0.01,1000"
            "\n9,,Journal of Informetrics,1.0455,0.4732,0.01,1000"
            "\n10,,Research Policy,1.4870,-0.3315,0.01,1000"
            "\n11,,\"Proceedings of the Royal Society A, Mathematical, Physical and Engineering "
            "Sciences\",-0.7702,0.9811,0.01,1000"
            "\n12,,Journal of the American Society for Information Science and Technology,"
            "0.8870,0.6012,0.01,1000");
  // Shares 0.4, 0.2, 0.2, 0.2 over the four journals: 0.302356 by hand.
  EXPECT_NEAR(run.diversity, 0.302356, 1e-6);
}

}  // namespace
}  // namespace w2d::test
