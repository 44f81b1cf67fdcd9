// The processor gate's table: which extensions each build needs, judged on
// the flag lines of /proc/cpuinfo of real processors with and without
// AVX-512; and the gate program itself on this processor. Built, like the
// gate, with no extension option.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gate/processor_levels.h"

namespace {

using namespace korvel_gate;

// Flag lines as Linux prints them ("flags\t\t: ...").
const char* const ZEN3 =
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush mmx fxsr sse sse2 ht "
    "syscall nx mmxext fxsr_opt pdpe1gb rdtscp lm constant_tsc rep_good nopl xtopology nonstop_tsc cpuid extd_apicid "
    "aperfmperf rapl pni pclmulqdq monitor ssse3 fma cx16 pcid sse4_1 sse4_2 x2apic movbe popcnt aes xsave avx f16c "
    "rdrand lahf_lm cmp_legacy svm extapic cr8_legacy abm sse4a misalignsse 3dnowprefetch osvw ibs skinit wdt tce "
    "topoext perfctr_core perfctr_nb bpext perfctr_llc mwaitx cpb cat_l3 cdp_l3 hw_pstate ssbd mba ibrs ibpb stibp "
    "vmmcall fsgsbase bmi1 avx2 smep bmi2 erms invpcid cqm rdt_a rdseed adx smap clflushopt clwb sha_ni xsaveopt "
    "xsavec xgetbv1 xsaves cqm_llc cqm_occup_llc cqm_mbm_total cqm_mbm_local clzero irperf xsaveerptr rdpru "
    "wbnoinvd arat npt lbrv svm_lock nrip_save tsc_scale vmcb_clean flushbyasid decodeassists pausefilter "
    "pfthreshold v_vmsave_vmload vgif v_spec_ctrl umip pku ospke vaes vpclmulqdq rdpid overflow_recov succor smca "
    "fsrm";
// Carries avx512f, avx512bw and avx512vl but no avx512_vnni, so it is the one processor here on
// which the vnni build alone is skipped.
const char* const SKYLAKE_SP =
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush dts acpi mmx fxsr sse "
    "sse2 ss ht tm pbe syscall nx pdpe1gb rdtscp lm constant_tsc art arch_perfmon pebs bts rep_good nopl xtopology "
    "nonstop_tsc cpuid aperfmperf pni pclmulqdq dtes64 monitor ds_cpl vmx smx est tm2 ssse3 sdbg fma cx16 xtpr pdcm "
    "pcid dca sse4_1 sse4_2 x2apic movbe popcnt tsc_deadline_timer aes xsave avx f16c rdrand lahf_lm abm "
    "3dnowprefetch cpuid_fault epb cat_l3 cdp_l3 invpcid_single pti intel_ppin ssbd mba ibrs ibpb stibp tpr_shadow "
    "vnmi flexpriority ept vpid ept_ad fsgsbase tsc_adjust bmi1 hle avx2 smep bmi2 erms invpcid rtm cqm mpx rdt_a "
    "avx512f avx512dq rdseed adx smap clflushopt clwb intel_pt avx512cd avx512bw avx512vl xsaveopt xsavec xgetbv1 "
    "xsaves cqm_llc cqm_occup_llc cqm_mbm_total cqm_mbm_local dtherm ida arat pln pts pku ospke md_clear flush_l1d "
    "arch_capabilities";
// Has every flag the table asks for, including avx512_vnni with its underscore, so no build may
// report anything missing.
const char* const ZEN4 =
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush mmx fxsr sse sse2 ht "
    "syscall nx mmxext fxsr_opt pdpe1gb rdtscp lm constant_tsc rep_good amd_lbr_v2 nopl nonstop_tsc cpuid "
    "extd_apicid aperfmperf rapl pni pclmulqdq monitor ssse3 fma cx16 pcid sse4_1 sse4_2 x2apic movbe popcnt aes "
    "xsave avx f16c rdrand lahf_lm cmp_legacy svm extapic cr8_legacy abm sse4a misalignsse 3dnowprefetch osvw ibs "
    "skinit wdt tce topoext perfctr_core perfctr_nb bpext perfctr_llc mwaitx cpb cat_l3 cdp_l3 hw_pstate ssbd mba "
    "perfmon_v2 ibrs ibpb stibp ibrs_enhanced vmmcall fsgsbase bmi1 avx2 smep bmi2 erms invpcid cqm rdt_a avx512f "
    "avx512dq rdseed adx smap avx512ifma clflushopt clwb avx512cd sha_ni avx512bw avx512vl xsaveopt xsavec xgetbv1 "
    "xsaves cqm_llc cqm_occup_llc cqm_mbm_total cqm_mbm_local avx512_bf16 clzero irperf xsaveerptr rdpru wbnoinvd "
    "cppc arat npt lbrv svm_lock nrip_save tsc_scale vmcb_clean flushbyasid decodeassists pausefilter pfthreshold "
    "avic v_vmsave_vmload vgif x2avic v_spec_ctrl vnmi avx512vbmi umip pku ospke avx512_vbmi2 gfni vaes vpclmulqdq "
    "avx512_vnni avx512_bitalg avx512_vpopcntdq rdpid overflow_recov succor smca fsrm flush_l1d";
// AVX-VNNI (VEX-coded) is not the AVX-512 VNNI that korvel-vnni uses.
const char* const ALDER_LAKE =
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush dts acpi mmx fxsr sse "
    "sse2 ss ht tm pbe syscall nx pdpe1gb rdtscp lm constant_tsc art arch_perfmon pebs bts rep_good nopl xtopology "
    "nonstop_tsc cpuid aperfmperf tsc_known_freq pni pclmulqdq dtes64 monitor ds_cpl vmx smx est tm2 ssse3 sdbg fma "
    "cx16 xtpr pdcm pcid sse4_1 sse4_2 x2apic movbe popcnt tsc_deadline_timer aes xsave avx f16c rdrand lahf_lm abm "
    "3dnowprefetch cpuid_fault epb ssbd ibrs ibpb stibp ibrs_enhanced tpr_shadow flexpriority ept vpid ept_ad "
    "fsgsbase tsc_adjust bmi1 avx2 smep bmi2 erms invpcid rdseed adx smap clflushopt clwb intel_pt sha_ni xsaveopt "
    "xsavec xgetbv1 xsaves split_lock_detect avx_vnni dtherm ida arat pln pts hwp hwp_notify hwp_act_window hwp_epp "
    "hwp_pkg_req hfi vnmi umip pku ospke waitpkg gfni vaes vpclmulqdq rdpid movdiri movdir64b fsrm md_clear "
    "serialize arch_lbr ibt flush_l1d arch_capabilities";
// AVX-512 F without BW and VL.
const char* const KNIGHTS_LANDING =
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush dts acpi mmx fxsr sse "
    "sse2 ss ht tm pbe syscall nx pdpe1gb rdtscp lm constant_tsc arch_perfmon pebs bts rep_good nopl xtopology "
    "nonstop_tsc cpuid aperfmperf pni pclmulqdq dtes64 monitor ds_cpl vmx est tm2 ssse3 fma cx16 xtpr pdcm sse4_1 "
    "sse4_2 x2apic movbe popcnt tsc_deadline_timer aes xsave avx f16c rdrand lahf_lm abm 3dnowprefetch cpuid_fault "
    "epb pti tpr_shadow vnmi flexpriority ept vpid fsgsbase tsc_adjust bmi1 avx2 smep bmi2 erms avx512f rdseed adx "
    "avx512pf avx512er avx512cd xsaveopt dtherm ida arat pln pts";
// SSE4.1 without POPCNT.
const char* const PENRYN =
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush dts acpi mmx fxsr sse "
    "sse2 ss ht tm pbe syscall nx lm constant_tsc arch_perfmon pebs bts rep_good nopl cpuid aperfmperf pni dtes64 "
    "monitor ds_cpl vmx est tm2 ssse3 cx16 xtpr pdcm sse4_1 lahf_lm pti tpr_shadow vnmi flexpriority vpid dtherm";
// Lacks sse4_1 as well as popcnt, so even the least demanding build is refused; this is what
// yields "tested: none" in the summary test.
const char* const MEROM =
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush dts acpi mmx fxsr sse "
    "sse2 ss ht tm pbe syscall nx lm constant_tsc arch_perfmon pebs bts rep_good nopl cpuid aperfmperf pni dtes64 "
    "monitor ds_cpl vmx est tm2 ssse3 cx16 xtpr pdcm lahf_lm pti tpr_shadow dtherm";

// Sends a constant through the same extraction as a whole /proc/cpuinfo, so the tests judge what
// the gate would judge. The constants have no newline at their end, so a last line without one
// must still be found.
std::string flags(const char* line) { return flags_of_cpuinfo(line); }

// One processor and the text expected for each build. The four texts are matched to builds by
// position alone, so their order must stay that of the builds array in the test below.
struct LevelCase {
    const char* machine;
    const char* line;
    const char* missing[4];  // of vnni, avx512, avx2, sse41; "" when it runs the build
};

// Each build has its own list of needs, not simply the next lower build's list plus something.
// Penryn shows it: without popcnt it still runs sse41, while avx2 names AVX2 and POPCNT but not
// BMI2, which appears only from avx512 upwards.
TEST(ProcessorLevels, MissingExtensionsOfEveryBuildOnRealProcessors) {
    const LevelCase cases[] = {
        {"Zen 3", ZEN3, {"AVX-512 F/BW/VL, VNNI", "AVX-512 F/BW/VL", "", ""}},
        {"Skylake-SP", SKYLAKE_SP, {"VNNI", "", "", ""}},
        {"Zen 4", ZEN4, {"", "", "", ""}},
        {"Alder Lake", ALDER_LAKE, {"AVX-512 F/BW/VL, VNNI", "AVX-512 F/BW/VL", "", ""}},
        {"Knights Landing", KNIGHTS_LANDING, {"AVX-512 BW/VL, VNNI", "AVX-512 BW/VL", "", ""}},
        {"Penryn", PENRYN,
         {"AVX-512 F/BW/VL, VNNI, AVX2, BMI2, POPCNT", "AVX-512 F/BW/VL, AVX2, BMI2, POPCNT", "AVX2, POPCNT", ""}},
        {"Merom", MEROM,
         {"AVX-512 F/BW/VL, VNNI, AVX2, BMI2, POPCNT", "AVX-512 F/BW/VL, AVX2, BMI2, POPCNT", "AVX2, POPCNT",
          "SSE4.1"}},
    };
    const char* const builds[4] = {"vnni", "avx512", "avx2", "sse41"};
    for (const LevelCase& c : cases)
        for (int b = 0; b < 4; ++b) {
            // Names the processor and build in any failure, since the expectations below would
            // otherwise show only two texts.
            SCOPED_TRACE(std::string(c.machine) + ", " + builds[b]);
            const std::vector<std::string> missing = missing_extensions(builds[b], flags(c.line));
            EXPECT_EQ(extension_text(missing), c.missing[b]);
            // The text is empty exactly when its first character is the terminating zero. This
            // ties the two results together: Penryn with sse41 must give an empty list as well as
            // an empty text, so callers may decide by empty() alone.
            EXPECT_EQ(missing.empty(), *c.missing[b] == 0);
        }
}

TEST(ProcessorLevels, EveryBuildAndEachOfItsCompilerOptionsIsKnown) {
    // Compares the order too, not just the set of names.
    EXPECT_EQ(build_names(), (std::vector<std::string>{"vnni", "avx512", "avx2", "sse41"}));
    for (const std::string& build : build_names()) {
        EXPECT_TRUE(known_build(build));
        // Comparing with an empty vector instead of calling empty() makes a failure print the
        // options that were not recognised.
        EXPECT_EQ(unknown_options(build), std::vector<std::string>{}) << build;
    }
    // A build name must match in full: "avx" begins both "avx2" and "avx512" but is no build
    // itself, and the empty name is none either.
    EXPECT_FALSE(known_build("avx"));
    EXPECT_FALSE(known_build(""));
}

// Flags are whole words: sse4_1 is not sse4_2, avx2 is not avx, and a word
// that merely contains a flag names none.
TEST(ProcessorLevels, FlagsAreWholeWords) {
    struct Case {
        const char* build;
        // Flag text as it stands after the colon. Words may be parted by spaces or tabs, and a
        // blank at either end is optional: "sse4_1" alone must be found just like
        // "\tavx2\tpopcnt\t".
        const char* flags;
        const char* missing;
    };
    const Case cases[] = {
        {"sse41", " sse4_2 sse4a", "SSE4.1"},
        {"sse41", "sse4_1", ""},
        {"avx2", " avx popcnt", "AVX2"},
        {"avx2", "\tavx2\tpopcnt\t", ""},
        {"avx2", "xavx2 popcntx", "AVX2, POPCNT"},
        {"vnni", " avx512f avx512bw avx512vl avx512vnni avx2 bmi2 popcnt", "VNNI"},
        {"vnni", " avx512f avx512bw avx512vl avx512_vnni avx2 bmi2 popcnt", ""},
        {"avx512", " avx512f avx512bw avx512vl avx2 bmi1 popcnt", "BMI2"},
        {"avx512", "", "AVX-512 F/BW/VL, AVX2, BMI2, POPCNT"},
    };
    // The last case has no flags at all: everything the build needs is then reported, which means
    // unreadable flags lead to a skip and not to a run.
    for (const Case& c : cases)
        EXPECT_EQ(extension_text(missing_extensions(c.build, c.flags)), c.missing) << c.build << ":" << c.flags;
}

// The flags of the first processor; other lines that end in "flags" are not it.
TEST(ProcessorLevels, FlagsLineOfTheWholeFile) {
    // The "vmx flags" line stands before the real one and the second processor has fewer flags, so
    // taking either by mistake changes the result. The explicit std::string at the start is needed
    // because two string literals cannot be joined with +.
    const std::string cpuinfo = std::string("processor\t: 0\nvendor_id\t: GenuineIntel\n") +
                                "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\n" +
                                "vmx flags\t: vnmi preemption_timer avx512f\n" + SKYLAKE_SP + "\n" +
                                "bugs\t\t: cpu_meltdown spectre_v1\n\nprocessor\t: 1\n" + MEROM + "\n";
    EXPECT_EQ(flags_of_cpuinfo(cpuinfo), flags(SKYLAKE_SP));
    // The comparison above would also hold if both sides were empty; this one proves that real
    // flags came back, with the blank before the first flag kept.
    EXPECT_NE(flags(SKYLAKE_SP).find(" fpu vme "), std::string::npos);
    // A file without a flags line, such as an ARM one with "Features", gives an empty text and not
    // an error.
    EXPECT_EQ(flags_of_cpuinfo("processor\t: 0\nFeatures\t: fp asimd evtstrm aes\n"), "");
    EXPECT_EQ(flags_of_cpuinfo(""), "");
}

TEST(ProcessorLevels, SkipAndSummaryLines) {
    EXPECT_EQ(skip_line("vnni", missing_extensions("vnni", flags(ZEN3))),
              "vnni build skipped: this processor lacks AVX-512 F/BW/VL, VNNI");
    // Here sse41 stands before avx2, unlike in build_names(), so the expected lines show that the
    // summary keeps the caller's order.
    const std::vector<std::string> all = {"vnni", "avx512", "sse41", "avx2"};
    struct Case {
        const char* line;
        const char* summary;
    };
    const Case cases[] = {
        {ZEN3, "tested: sse41 avx2; skipped: vnni avx512 (this processor lacks AVX-512 F/BW/VL, VNNI)"},
        {SKYLAKE_SP, "tested: avx512 sse41 avx2; skipped: vnni (this processor lacks VNNI)"},
        {ZEN4, "tested: vnni avx512 sse41 avx2; skipped: none"},
        {PENRYN, "tested: sse41; skipped: vnni avx512 avx2 (this processor lacks AVX-512 F/BW/VL, VNNI, AVX2, BMI2, "
                 "POPCNT)"},
        {MEROM, "tested: none; skipped: vnni avx512 sse41 avx2 (this processor lacks AVX-512 F/BW/VL, VNNI, AVX2, "
                "BMI2, POPCNT, SSE4.1)"},
    };
    // The parentheses hold the union of what the skipped builds lack, each extension once. On
    // Penryn vnni, avx512 and avx2 all miss AVX2 and POPCNT, yet both are named a single time.
    for (const Case& c : cases) EXPECT_EQ(summary_line(all, flags(c.line)), c.summary);
    // Only the builds passed in are mentioned: this processor could not run vnni or avx512, but
    // nobody asked, so nothing is skipped.
    EXPECT_EQ(summary_line({"avx2"}, flags(ZEN3)), "tested: avx2; skipped: none");
}

// ---------------------------------------------------------------------------
// The gate program on this processor.

struct GateRun {
    std::string output;  // standard output
    int exit_code;
};

// Runs a command through the shell and collects its standard output and exit code. Standard error
// is discarded, so a text expected in output must have been written to standard output. If the
// pipe cannot be opened, the code stays -1, which no exited program can return.
GateRun run(const std::string& command) {
    GateRun r{"", -1};
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return r;
    // Lines longer than the buffer arrive in pieces and are joined again. The pipe is read to its
    // end before pclose, so the child is never left writing to a closed pipe.
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    const int status = ::pclose(pipe);
    // A death by signal is mapped to 128 plus the signal number, as shells do: signal 11 gives
    // 139, apart from the codes expected below.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The quotes keep a program path with spaces in one piece; the arguments are left bare so that the
// shell splits them and handles their own quoting.
std::string gate(const std::string& arguments) { return std::string("'") + KORVEL_GATE + "' " + arguments; }

// Reads the file as a stream up to its end, as files under /proc report no useful size. If it
// cannot be opened, the result is empty.
std::string this_processor() {
    std::ifstream in("/proc/cpuinfo");
    std::stringstream text;
    text << in.rdbuf();
    return flags_of_cpuinfo(text.str());
}

TEST(Gate, RunsTheProgramOrSaysWhyNotWithExitCode77) {
    const std::string here = this_processor();
    // Without flags every build would count as missing and the loop would only compare skip lines,
    // so the test stops here.
    ASSERT_FALSE(here.empty());
    for (const std::string& build : build_names()) {
        SCOPED_TRACE(build);
        const std::vector<std::string> missing = missing_extensions(build, here);
        // The inner sh takes the word "sh" as its $0, leaving "two" and "words" for "$@". The
        // output thus shows that arguments are passed on, and the 5 that the program's exit code
        // is handed back, since the gate's own codes in these tests are 0, 2, 77 and 127.
        const GateRun ran = run(gate(build + " /bin/sh -c 'echo ran \"$@\"; exit 5' sh two words"));
        // With a build name and no program, the gate only judges: silent and 0 if the build can
        // run, otherwise the same line and code as above.
        const GateRun checked = run(gate(build));
        if (missing.empty()) {
            EXPECT_EQ(ran.output, "ran two words\n");
            EXPECT_EQ(ran.exit_code, 5);
            EXPECT_EQ(checked.output, "");
            EXPECT_EQ(checked.exit_code, 0);
        } else {
            const std::string line = skip_line(build, missing) + "\n";
            EXPECT_EQ(ran.output, line);
            EXPECT_EQ(ran.exit_code, 77);
            EXPECT_EQ(checked.output, line);
            EXPECT_EQ(checked.exit_code, 77);
        }
    }
    EXPECT_EQ(run(gate("--summary vnni avx512 sse41 avx2")).output,
              summary_line({"vnni", "avx512", "sse41", "avx2"}, here) + "\n");
}

TEST(Gate, RefusesWhatItCannotJudgeOrRun) {
    // No arguments, an unknown build before a program that exists, and an unknown build after a
    // known one. The empty output in the last case means that no part of a summary may appear
    // before all names have been checked.
    for (const char* arguments : {"", "avx /bin/true", "--summary vnni avx"}) {
        const GateRun r = run(gate(arguments));
        EXPECT_EQ(r.exit_code, 2) << arguments;
        EXPECT_EQ(r.output, "") << arguments;
    }
    const std::string sse41 = "sse41";
    // On a processor without SSE4.1 the gate would answer 77 before trying the program, so the
    // code 127 for a program that cannot be started is expected only where the build runs.
    if (missing_extensions(sse41, this_processor()).empty()) {
        EXPECT_EQ(run(gate(sse41 + " /nonexistent/program")).exit_code, 127);
    }
}

}  // namespace
