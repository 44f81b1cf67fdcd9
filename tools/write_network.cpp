// Writes network files in the engine's format.
//   write_network psq OUT              the piece-square network (material and
//                                      piece-square values of the hand-written evaluation)
//   write_network zero OUT             every parameter 0
//   write_network random SEED OUT      seeded random parameters
//   write_network wrap DISTANCE OUT    a hidden-layer-1 quadruple of inputs
//                                      DISTANCE apart (32 or 64) wraps in 16 bits
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "evaluation/network/network_image.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: write_network psq OUT | zero OUT | random SEED OUT | wrap DISTANCE OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::vector<unsigned char> image(NNUE_FILE_SIZE);
    const char* kind = argv[1];
    const char* out = argv[argc - 1];
    if (std::strcmp(kind, "psq") == 0 && argc == 3)
        nnue_image_piece_square(image.data());
    else if (std::strcmp(kind, "zero") == 0 && argc == 3)
        nnue_image_zero(image.data(), "Talvik test network: every parameter zero.");
    else if (std::strcmp(kind, "random") == 0 && argc == 4)
        nnue_image_random(image.data(), std::strtoull(argv[2], nullptr, 10), 64, 128, 20000);
    else if (std::strcmp(kind, "wrap") == 0 && argc == 4) {
        int distance = std::atoi(argv[2]);
        if (distance != 32 && distance != 64) return usage();
        nnue_image_wrap(image.data(), distance);
    } else
        return usage();

    std::FILE* file = std::fopen(out, "wb");
    if (!file) {
        std::perror(out);
        return 1;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "write_network: could not write %s\n", out);
        return 1;
    }
    return 0;
}
