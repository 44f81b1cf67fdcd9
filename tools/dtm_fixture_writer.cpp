// Writes the DTM fixtures KQvK.rtbm (with value maps) and KRvK.rtbm (without)
// into a directory, after checking the solver and the index encoder against
// the published WDL files.
//
//   dtm_fixture_writer OUTPUT_DIR WDL_DIR
#include <cstdio>

#include "fixtures/dtm_fixture.h"
#include "frontend/setting_reports.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR WDL_DIR\n", argv[0]);
        return 2;
    }
    set_tablebase_path(argv[2]);
    for (char piece : {'Q', 'R'}) {
        dtm_fixture::Solution sol = dtm_fixture::solve(piece);
        long compared = 0;
        long bad = dtm_fixture::check_against_wdl(sol, &compared);
        std::printf("K%cvK: longest win %d plies; %ld positions compared with the WDL file, %ld mismatches\n", piece,
                    dtm_fixture::longest_win_plies(sol), compared, bad);
        if (bad != 0) return 1;
        std::string path = std::string(argv[1]) + "/K" + piece + "vK.rtbm";
        if (!dtm_fixture::write_dtm_file(path.c_str(), sol, piece == 'Q')) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    tb_shutdown();
    return 0;
}
