// The benchmark program's entry point.
//
// It runs with one BLAS thread unless the caller set OPENBLAS_NUM_THREADS,
// names in the context the BLAS it ran with and its thread count, and after
// the usual table prints the ratio library / direct for every pair of rows
// named <group>_Library and <group>_Direct*.
#include "tests/support/backend_probe.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using backend_probe::ObjectDefining;
using backend_probe::OptionalSymbol;

// OpenBLAS starts a thread per core unless told otherwise; library and
// direct calls are compared on one, as a serial build runs them.  Other
// implementations have no such call and are left as they are.
void UseOneBlasThreadUnlessChosen()
{
    if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr) {
        return;
    }
    if (auto const setThreads = OptionalSymbol<void(int)>("openblas_set_num_threads")) {
        setThreads(1);
    }
}

void DescribeBackend()
{
    benchmark::AddCustomContext("dgesv_ from", ObjectDefining("dgesv_"));
    benchmark::AddCustomContext("dgemm_ from", ObjectDefining("dgemm_"));
    if (auto const config = OptionalSymbol<char const*()>("openblas_get_config")) {
        benchmark::AddCustomContext("OpenBLAS", config());
    }
    if (auto const parallel = OptionalSymbol<int()>("openblas_get_parallel")) {
        std::string const model = backend_probe::ParallelModelName(parallel());
        benchmark::AddCustomContext("OpenBLAS threading", model + " build");
    }
    auto const threads = OptionalSymbol<int()>("openblas_get_num_threads");
    benchmark::AddCustomContext("BLAS threads",
                                threads != nullptr ? std::to_string(threads()) : "not reported by this BLAS");
    char const* const chosen = std::getenv("OPENBLAS_NUM_THREADS");
    benchmark::AddCustomContext("OPENBLAS_NUM_THREADS", chosen != nullptr ? chosen : "(unset)");
}

void DescribeRows()
{
    benchmark::AddCustomContext("rows _Library", "the library call");
    benchmark::AddCustomContext("rows _DirectFresh", "the routine on inputs copied into fresh arrays every call");
    benchmark::AddCustomContext("rows _DirectHeld", "the routine on inputs copied into arrays held across calls");
    benchmark::AddCustomContext("rows _Direct", "the routine on arrays held across calls");
    benchmark::AddCustomContext("rows _Restore",
                                "restoring overwritten inputs alone; the other rows of the group include it");
}

// The console table, followed by the ratios of library and direct times:
// medians where the runs were repeated, with the group's restore time taken
// out of both sides where there is one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            Record(run);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        PrintRatios(GetOutputStream());
    }

private:
    struct Timing {
        double seconds = 0.0;
        bool median = false;
    };

    // Key "<function>/<args>"; a function name splits into group and
    // variant at its last '_'.
    std::map<std::string, Timing> times_;

    static std::string Key(std::string const& function, std::string const& args)
    {
        return args.empty() ? function : function + "/" + args;
    }

    void Record(Run const& run)
    {
        bool const median = run.run_type == Run::RT_Aggregate;
        if (run.error_occurred || (median && run.aggregate_name != "median")) {
            return;
        }
        Timing& slot = times_[Key(run.run_name.function_name, run.run_name.args)];
        if (median || !slot.median) {
            slot.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            slot.median = median;
        }
    }

    Timing const* Find(std::string const& function, std::string const& args) const
    {
        auto const it = times_.find(Key(function, args));
        return it == times_.end() ? nullptr : &it->second;
    }

    // The restore row of `group`, or of the group it belongs to.
    double RestoreSeconds(std::string const& group, std::string const& args) const
    {
        if (Timing const* t = Find(group + "_Restore", args)) {
            return t->seconds;
        }
        std::size_t const cut = group.rfind('_');
        if (cut != std::string::npos) {
            if (Timing const* t = Find(group.substr(0, cut) + "_Restore", args)) {
                return t->seconds;
            }
        }
        return 0.0;
    }

    struct Row {
        std::string name;
        std::string ratios;
    };

    std::vector<Row> Ratios() const
    {
        std::vector<Row> rows;
        for (auto const& [key, library] : times_) {
            std::size_t const slash = key.find('/');
            std::string const function = key.substr(0, slash);
            std::string const args = slash == std::string::npos ? std::string() : key.substr(slash + 1);
            std::size_t const cut = function.rfind('_');
            if (cut == std::string::npos || function.compare(cut + 1, std::string::npos, "Library") != 0) {
                continue;
            }
            std::string const group = function.substr(0, cut);
            double const restore = RestoreSeconds(group, args);
            Row row{Key(group, args) + (restore > 0.0 ? " [r]" : ""), std::string()};
            std::string const directPrefix = group + "_Direct";
            for (auto const& [otherKey, direct] : times_) {
                std::size_t const otherSlash = otherKey.find('/');
                std::string const otherFunction = otherKey.substr(0, otherSlash);
                std::string const otherArgs =
                    otherSlash == std::string::npos ? std::string() : otherKey.substr(otherSlash + 1);
                if (otherArgs != args || otherFunction.rfind(directPrefix, 0) != 0 ||
                    otherFunction.find('_', directPrefix.size()) != std::string::npos) {
                    continue;
                }
                double const own = direct.seconds - restore;
                char text[64];
                if (own > 0.0) {
                    std::snprintf(text, sizeof text, "  %s %6.3f", otherFunction.c_str() + group.size() + 1,
                                  (library.seconds - restore) / own);
                } else {
                    std::snprintf(text, sizeof text, "  %s    -  ", otherFunction.c_str() + group.size() + 1);
                }
                row.ratios += text;
            }
            if (!row.ratios.empty()) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    void PrintRatios(std::ostream& out) const
    {
        std::vector<Row> const rows = Ratios();
        if (rows.empty()) {
            return;
        }
        std::size_t width = 0;
        for (Row const& row : rows) {
            width = row.name.size() > width ? row.name.size() : width;
        }
        out << "\nLibrary time / direct time (real time; medians where repeated; [r]: the group's restore time\n"
               "taken out of both sides first)\n";
        for (Row const& row : rows) {
            out << row.name << std::string(width - row.name.size(), ' ') << row.ratios << "\n";
        }
        out.flush();
    }
};

// The value of --name=value among the arguments, or null.
char const* FlagValue(int argc, char** argv, char const* name)
{
    std::size_t const length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            return argv[i] + length + 1;
        }
    }
    return nullptr;
}

bool IsFalse(char const* value)
{
    return std::strcmp(value, "false") == 0 || std::strcmp(value, "no") == 0 || std::strcmp(value, "0") == 0;
}

// The console options the library would choose from the same flags.
benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv)
{
    int options = benchmark::ConsoleReporter::OO_None;
    char const* const color = FlagValue(argc, argv, "--benchmark_color");
    bool const colorAuto = color == nullptr || std::strcmp(color, "auto") == 0;
    if (colorAuto ? isatty(STDOUT_FILENO) != 0 : !IsFalse(color)) {
        options |= benchmark::ConsoleReporter::OO_Color;
    }
    char const* const tabular = FlagValue(argc, argv, "--benchmark_counters_tabular");
    if (tabular != nullptr && !IsFalse(tabular)) {
        options |= benchmark::ConsoleReporter::OO_Tabular;
    }
    return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

}  // namespace

int main(int argc, char** argv)
{
    UseOneBlasThreadUnlessChosen();
    DescribeBackend();
    DescribeRows();
    // Before Initialize, which removes the flags it knows from argv.
    char const* const format = FlagValue(argc, argv, "--benchmark_format");
    bool const console = format == nullptr || std::strcmp(format, "console") == 0;
    RatioReporter reporter(ConsoleOptions(argc, argv));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (console) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
