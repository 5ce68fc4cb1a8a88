// kavra: Kavra's console front end. Forward results as JSON; more commands follow the desktop's.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Sample.h"
#include "core/Nrutils.h"

using namespace kavra;
using namespace kavra::cli;

namespace {

int RunForward(const std::string& sampleFile) {
    LoadedSample sample = LoadSample(sampleFile);
    KavraDocument& doc = *sample.document;
    doc.CalculateModels(doc.Path());
    ojson out;
    double score = 1.0;
    out["score"] = 1.0;
    out["models"] = ojson::array();
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
        const zorvThermalModel& m = doc.Model(i);
        score = std::min(score, m.GetGOF());
        out["models"].push_back(ModelResults(m));
    }
    out["score"] = score;
    std::cout << out.dump(2) << std::endl;
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kavra: thermal-history modelling from the console (AFT, (U-Th)/He, EASY %Ro)", "kavra"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("kavra ") + KAVRA_VERSION);

    std::string sampleFile;
    CLI::App* forward =
        app.add_subcommand("forward", "Calculate every model of a sample on its path; print the results as JSON");
    forward->add_option("SAMPLE", sampleFile, "Sample description (.json) or document (.kvr)")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? 0 : kExitUsage;
    }

    try {
        if (forward->parsed()) return RunForward(sampleFile);
    } catch (const CliError& e) {
        // Data problems carry the program's own message texts, printed as they stand.
        if (e.ExitCode() == kExitDataProblem)
            std::cerr << e.what() << '\n';
        else
            std::cerr << "kavra: " << e.what() << '\n';
        return e.ExitCode();
    } catch (const NumericalFatalError& e) {
        std::cerr << "Run-time error: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "kavra: " << e.what() << '\n';
        return kExitUsage;
    }
    return kExitUsage;
}
