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

// Instructions that AVX-512 DQ adds to F, BW and VL: its own mnemonics, the
// byte-mask and word-mask arithmetic, and the EVEX forms of the logical
// floating-point operations and of the doubleword and quadword inserts and
// extracts.
bool avx512dq_instruction(const Instruction& i) {
    static const char* const HEADS[] = {
        "vpmullq", "vcvtqq2", "vcvtuqq2", "vcvtpd2qq", "vcvtpd2uqq", "vcvtps2qq", "vcvtps2uqq", "vcvttpd2qq",
        "vcvttpd2uqq", "vcvttps2qq", "vcvttps2uqq", "vextracti32x8", "vextractf32x8", "vextracti64x2",
        "vextractf64x2", "vinserti32x8", "vinsertf32x8", "vinserti64x2", "vinsertf64x2", "vbroadcasti32x8",
        "vbroadcastf32x8", "vbroadcasti64x2", "vbroadcastf64x2", "vbroadcasti32x2", "vbroadcastf32x2", "vpmovm2d",
        "vpmovm2q", "vpmovd2m", "vpmovq2m", "vfpclass", "vrange", "vreduce", "kmovb", "kaddb", "kaddw", "kandb",
        "kandnb", "korb", "kxorb", "kxnorb", "knotb", "kortestb", "ktestb", "ktestw", "kshiftlb", "kshiftrb"};
    static const std::set<std::string> EVEX_FORMS = {"vandps", "vandpd", "vandnps", "vandnpd", "vorps", "vorpd",
                                                     "vxorps", "vxorpd", "vpextrd", "vpextrq", "vpinsrd", "vpinsrq"};
    for (const char* head : HEADS)
        if (i.mnemonic.compare(0, std::char_traits<char>::length(head), head) == 0) return true;
    return EVEX_FORMS.count(i.mnemonic) != 0 && std::regex_search(i.text, EVEX_OPERAND);
}

// Fused multiply-adds of either encoding; no build has FMA, and the
// compiler must not fuse a multiplication and an addition of the source.
bool fma_instruction(const Instruction& i) {
    static const char* const HEADS[] = {"vfmadd", "vfmsub", "vfnmadd", "vfnmsub"};
    for (const char* head : HEADS)
        if (i.mnemonic.compare(0, std::char_traits<char>::length(head), head) == 0) return true;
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
        bool popcnt, bmi, bmi2, vex, avx512, avx512dq, fma;
    };
    const Case cases[] = {
        {"  1f:\tpopcnt %rdi,%rax", true, false, false, false, false, false, false},
        {"  1f:\ttzcnt  %rdi,%rax", false, false, false, false, false, false, false},
        {"  1f:\tbsf    %rdi,%rax", false, false, false, false, false, false, false},
        {"  1f:\tblsr   %rdi,%rax", false, true, false, false, false, false, false},
        {"  1f:\tlzcnt  %rdi,%rax", false, true, false, false, false, false, false},
        {"  1f:\tpext   %rdx,%rax,%rax", false, true, true, false, false, false, false},
        {"  1f:\tshlx   %rcx,%rax,%rax", false, true, true, false, false, false, false},
        {"  1f:\tpmaddubsw %xmm1,%xmm0", false, false, false, false, false, false, false},
        {"  1f:\tvpxor  %xmm0,%xmm0,%xmm0", false, false, false, true, false, false, false},
        {"  1f:\tvzeroupper", false, false, false, true, false, false, false},
        {"  1f:\tvpmovmskb %ymm0,%eax", false, false, false, true, false, false, false},
        {"  1f:\tvpmovzxbw (%rax),%ymm1", false, false, false, true, false, false, false},
        {"  1f:\tvpaddd %zmm1,%zmm2,%zmm3", false, false, false, true, true, false, false},
        {"  1f:\tkmovw  %k1,%eax", false, false, false, false, true, false, false},
        {"  1f:\tvmovdqu %ymm17,(%rax)", false, false, false, true, true, false, false},
        {"  1f:\tvpaddd %xmm0,%xmm1,%xmm2{%k1}", false, false, false, true, true, false, false},
        {"  1f:\tvpdpbusd %ymm2,%ymm1,%ymm0", false, false, false, true, true, false, false},
        {"  1f:\tvpmovdb %ymm1,%xmm0", false, false, false, true, true, false, false},
        {"  1f:\tlock xadd %eax,(%rdx)", false, false, false, false, false, false, false},
        // AVX-512 DQ: its own instructions and the EVEX forms it adds.
        {"  1f:\tvinserti32x8 $0x1,%ymm1,%zmm0,%zmm0", false, false, false, true, true, true, false},
        {"  1f:\tvinserti64x4 $0x1,%ymm1,%zmm0,%zmm0", false, false, false, true, true, false, false},
        {"  1f:\tvextracti64x2 $0x1,%ymm1,%xmm0", false, false, false, true, true, true, false},
        {"  1f:\tvextracti32x4 $0x1,%ymm1,%xmm0", false, false, false, true, true, false, false},
        {"  1f:\tvpmullq %zmm1,%zmm2,%zmm3", false, false, false, true, true, true, false},
        {"  1f:\tkmovb  %k1,%eax", false, false, false, false, true, true, false},
        {"  1f:\tvxorps %zmm0,%zmm0,%zmm0", false, false, false, true, true, true, false},
        {"  1f:\tvxorps %xmm0,%xmm0,%xmm0", false, false, false, true, false, false, false},
        {"  1f:\tvpextrq $0x1,%xmm17,%rax", false, false, false, true, true, true, false},
        {"  1f:\tvpextrq $0x1,%xmm1,%rax", false, false, false, true, false, false, false},
        // Fused multiply-adds.
        {"  1f:\tvfmadd231sd %xmm2,%xmm1,%xmm0", false, false, false, true, false, false, true},
        {"  1f:\tvfnmsub132pd %zmm2,%zmm1,%zmm0", false, false, false, true, true, false, true},
        {"  1f:\tmulsd  %xmm1,%xmm0", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        Instruction i;
        ASSERT_TRUE(korvel_test::parse_instruction_line(c.line, "x.o", &i)) << c.line;
        EXPECT_EQ(i.mnemonic == "popcnt", c.popcnt) << c.line;
        EXPECT_EQ(bmi_instruction(i), c.bmi) << c.line;
        EXPECT_EQ(bmi2_instruction(i), c.bmi2) << c.line;
        EXPECT_EQ(vex_instruction(i), c.vex) << c.line;
        EXPECT_EQ(avx512_instruction(i), c.avx512) << c.line;
        EXPECT_EQ(avx512dq_instruction(i), c.avx512dq) << c.line;
        EXPECT_EQ(fma_instruction(i), c.fma) << c.line;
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

TEST(InstructionAudit, Avx2HasNoBmiLzcntFmaOrAvx512) {
    SKIP_UNLESS_BUILT("avx2");
    Finding bmi, fma, evex;
    for (const Instruction& i : audit_input("avx2")) {
        if (bmi_instruction(i)) bmi.add(i);
        if (fma_instruction(i)) fma.add(i);
        if (avx512_instruction(i)) evex.add(i);
    }
    EXPECT_EQ(bmi.count, 0u) << "BMI or LZCNT instructions in korvel_avx2:" << bmi.examples;
    EXPECT_EQ(fma.count, 0u) << "fused multiply-adds in korvel_avx2:" << fma.examples;
    EXPECT_EQ(evex.count, 0u) << "AVX-512 instructions in korvel_avx2:" << evex.examples;
}

// The two AVX-512 programs need F, BW and VL (and VNNI), BMI2 and POPCNT:
// nothing of AVX-512 DQ, BMI1 or LZCNT, and no fused multiply-add.
TEST(InstructionAudit, Avx512BuildsHaveNoDqBmi1LzcntOrFma) {
    int audited = 0;
    for (const char* build : {"vnni", "avx512"}) {
        if (korvel_test::library_objects(build).empty()) continue;
        ++audited;
        Finding dq, bmi1, fma;
        for (const Instruction& i : audit_input(build)) {
            if (avx512dq_instruction(i)) dq.add(i);
            if (bmi_instruction(i) && !bmi2_instruction(i)) bmi1.add(i);
            if (fma_instruction(i)) fma.add(i);
        }
        EXPECT_EQ(dq.count, 0u) << "AVX-512 DQ instructions in korvel_" << build << ":" << dq.examples;
        EXPECT_EQ(bmi1.count, 0u) << "BMI1 or LZCNT instructions in korvel_" << build << ":" << bmi1.examples;
        EXPECT_EQ(fma.count, 0u) << "fused multiply-adds in korvel_" << build << ":" << fma.examples;
    }
    if (audited == 0) GTEST_SKIP() << "neither korvel_vnni nor korvel_avx512 was built";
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
