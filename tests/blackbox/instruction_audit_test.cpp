// What the object files of each build must not contain: the programs are
// meant to run on every processor of their level, so an instruction of a
// higher level in them is a fault even when this machine could run it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "blackbox/instruction_audit.h"

namespace {

using korvel_test::Instruction;

struct Finding {
    std::size_t count = 0;
    std::string examples;
    void add(const Instruction& i) {
        if (++count <= 5) examples += "\n  " + i.object + ": " + i.text;
    }
};

// Disassembles the build; skips when its library was not built here.
std::vector<Instruction> audit_input(const std::string& build) {
    std::vector<Instruction> instructions;
    if (korvel_test::library_objects(build).empty()) return instructions;
    bool ok = false;
    instructions = korvel_test::disassemble_library(build, &ok);
    EXPECT_TRUE(ok) << "objdump failed on an object file of korvel_" << build;
    EXPECT_FALSE(instructions.empty());
    return instructions;
}

#define SKIP_UNLESS_BUILT(build)                                                                   \
    if (korvel_test::library_objects(build).empty())                                               \
    GTEST_SKIP() << "no object files of korvel_" build " under "                                   \
                 << korvel_test::library_object_dir(build).string() << " (library not built)"

const std::set<std::string> BMI2_MNEMONICS = {"pext", "pdep", "shlx", "sarx", "shrx", "bzhi", "mulx", "rorx"};
const std::set<std::string> BMI1_MNEMONICS = {"andn", "blsr", "blsi", "blsmsk", "bextr", "lzcnt"};

// VEX and EVEX mnemonics all begin with 'v'; the few legacy ones that do too
// are virtualisation and segment-verification instructions.
bool vector_extension_mnemonic(const std::string& m) {
    static const std::set<std::string> LEGACY = {"verr",    "verw",    "vmcall",  "vmlaunch", "vmresume", "vmxoff",
                                                 "vmxon",   "vmread",  "vmwrite", "vmptrld",  "vmptrst",  "vmclear",
                                                 "vmfunc"};
    return !m.empty() && m[0] == 'v' && LEGACY.count(m) == 0;
}

// Operands that only AVX-512 (EVEX) can name: zmm registers, mask registers,
// the upper sixteen vector registers, embedded broadcast.
const std::regex EVEX_OPERAND(R"(%zmm|%k[0-7]\b|\{%k|%[xy]mm(1[6-9]|2[0-9]|3[01])\b|\{1to)");

bool avx512_only_mnemonic(const std::string& m) {
    static const char* const HEADS[] = {"kmov", "kor", "kand", "kxor", "knot", "kshift", "kunpck", "kadd", "ktest",
                                        "kortest", "vpternlog", "vpcompress", "vpexpand", "vpermt2", "vpermi2",
                                        "vpcmpu", "vprol", "vpror", "vpdpbusd", "vpdpwssd", "valign",
                                        "vextracti32x", "vextracti64x", "vinserti32x", "vinserti64x", "vpbroadcastm",
                                        "vpconflict", "vplzcnt", "vrcp14", "vrsqrt14", "vscalef", "vgetexp",
                                        "vgetmant", "vrndscale", "vfixupimm", "vblendm", "vpblendm", "vshuf32x",
                                        "vshuf64x", "vshufi32x", "vshufi64x", "vpsraq", "vpabsq", "vpmaxsq",
                                        "vpminsq", "vpmaxuq", "vpminuq", "vpmullq", "vcvtqq", "vcvtuqq", "vcvtpd2qq",
                                        "vcvtps2qq", "vcvttpd2qq", "vcvttps2qq", "vdbpsadbw", "vpermw", "vpsllvw",
                                        "vpsrlvw", "vpsravw", "vptestm", "vptestnm"};
    // vpmovmskb and vpmovzx/vpmovsx are AVX2; the AVX-512 vpmov forms are the
    // narrowing and mask moves.
    if (m.compare(0, 5, "vpmov") == 0)
        return m.compare(0, 9, "vpmovmskb") != 0 && m.compare(0, 7, "vpmovzx") != 0 &&
               m.compare(0, 7, "vpmovsx") != 0;
    for (const char* head : HEADS)
        if (m.compare(0, std::char_traits<char>::length(head), head) == 0) return true;
    return false;
}

// tzcnt is not in the BMI set of the sse41 check: without BMI1 the compiler
// writes bit scans as "rep bsf", whose bytes are those of tzcnt and which
// processors without BMI1 run as a plain bsf.
bool bmi_instruction(const Instruction& i) {
    return BMI1_MNEMONICS.count(i.mnemonic) != 0 || BMI2_MNEMONICS.count(i.mnemonic) != 0;
}
bool bmi2_instruction(const Instruction& i) { return BMI2_MNEMONICS.count(i.mnemonic) != 0; }
bool vex_instruction(const Instruction& i) {
    return vector_extension_mnemonic(i.mnemonic) || i.text.find("%ymm") != std::string::npos ||
           i.text.find("%zmm") != std::string::npos;
}
bool avx512_instruction(const Instruction& i) {
    return avx512_only_mnemonic(i.mnemonic) || std::regex_search(i.text, EVEX_OPERAND);
}

TEST(InstructionAudit, RecognisesEachForbiddenForm) {
    struct Case {
        const char* line;
        bool popcnt, bmi, bmi2, vex, avx512;
    };
    const Case cases[] = {
        {"  1f:\tpopcnt %rdi,%rax", true, false, false, false, false},
        {"  1f:\ttzcnt  %rdi,%rax", false, false, false, false, false},
        {"  1f:\tbsf    %rdi,%rax", false, false, false, false, false},
        {"  1f:\tblsr   %rdi,%rax", false, true, false, false, false},
        {"  1f:\tpext   %rdx,%rax,%rax", false, true, true, false, false},
        {"  1f:\tshlx   %rcx,%rax,%rax", false, true, true, false, false},
        {"  1f:\tpmaddubsw %xmm1,%xmm0", false, false, false, false, false},
        {"  1f:\tvpxor  %xmm0,%xmm0,%xmm0", false, false, false, true, false},
        {"  1f:\tvzeroupper", false, false, false, true, false},
        {"  1f:\tvpmovmskb %ymm0,%eax", false, false, false, true, false},
        {"  1f:\tvpmovzxbw (%rax),%ymm1", false, false, false, true, false},
        {"  1f:\tvpaddd %zmm1,%zmm2,%zmm3", false, false, false, true, true},
        {"  1f:\tkmovw  %k1,%eax", false, false, false, false, true},
        {"  1f:\tvmovdqu %ymm17,(%rax)", false, false, false, true, true},
        {"  1f:\tvpaddd %xmm0,%xmm1,%xmm2{%k1}", false, false, false, true, true},
        {"  1f:\tvpdpbusd %ymm2,%ymm1,%ymm0", false, false, false, true, true},
        {"  1f:\tvpmovdb %ymm1,%xmm0", false, false, false, true, true},
        {"  1f:\tlock xadd %eax,(%rdx)", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        Instruction i;
        ASSERT_TRUE(korvel_test::parse_instruction_line(c.line, "x.o", &i)) << c.line;
        EXPECT_EQ(i.mnemonic == "popcnt", c.popcnt) << c.line;
        EXPECT_EQ(bmi_instruction(i), c.bmi) << c.line;
        EXPECT_EQ(bmi2_instruction(i), c.bmi2) << c.line;
        EXPECT_EQ(vex_instruction(i), c.vex) << c.line;
        EXPECT_EQ(avx512_instruction(i), c.avx512) << c.line;
    }
    Instruction i;
    EXPECT_FALSE(korvel_test::parse_instruction_line("0000000000000000 <_Z1fy>:", "x.o", &i));
    EXPECT_FALSE(korvel_test::parse_instruction_line("Disassembly of section .text:", "x.o", &i));
    EXPECT_TRUE(korvel_test::parse_instruction_line("  2a:\tlock xadd %eax,(%rdx)", "x.o", &i));
    EXPECT_EQ(i.mnemonic, "xadd");
}

TEST(InstructionAudit, Sse41HasNoPopcntBmiOrVex) {
    SKIP_UNLESS_BUILT("sse41");
    Finding popcnt, bmi, vex;
    for (const Instruction& i : audit_input("sse41")) {
        if (i.mnemonic == "popcnt") popcnt.add(i);
        if (bmi_instruction(i)) bmi.add(i);
        if (vex_instruction(i)) vex.add(i);
    }
    EXPECT_EQ(popcnt.count, 0u) << "popcnt in korvel_sse41:" << popcnt.examples;
    EXPECT_EQ(bmi.count, 0u) << "BMI instructions in korvel_sse41:" << bmi.examples;
    EXPECT_EQ(vex.count, 0u) << "VEX/EVEX instructions in korvel_sse41:" << vex.examples;
}

TEST(InstructionAudit, Avx2HasNoBmi2OrAvx512) {
    SKIP_UNLESS_BUILT("avx2");
    Finding bmi2, evex;
    for (const Instruction& i : audit_input("avx2")) {
        if (bmi2_instruction(i)) bmi2.add(i);
        if (avx512_instruction(i)) evex.add(i);
    }
    EXPECT_EQ(bmi2.count, 0u) << "BMI2 instructions in korvel_avx2:" << bmi2.examples;
    EXPECT_EQ(evex.count, 0u) << "AVX-512 instructions in korvel_avx2:" << evex.examples;
}

// The checks above must see real code: a disassembly that finds nothing at
// all would pass them trivially.
TEST(InstructionAudit, FindsTheCodeOfEveryBuiltLibrary) {
    for (const char* build : {"vnni", "avx512", "sse41", "avx2"}) {
        if (korvel_test::library_objects(build).empty()) continue;
        bool ok = false;
        auto instructions = korvel_test::disassemble_library(build, &ok);
        EXPECT_TRUE(ok) << build;
        std::set<std::string> objects;
        for (const Instruction& i : instructions) objects.insert(i.object);
        EXPECT_NE(objects.count("src/frontend/command_loop.cpp.o"), 0u) << build;
    }
}

}  // namespace
