// kavrabench: index temperatures and benchmark lengths of fission-track annealing models, one line
// per parameter set of a text file.
#include <cstdio>
#include <string>

#include "tools/bench/Indextemperatures.h"

using namespace kavra::bench;

int main() {
    std::string inName;
    std::string outName;
    std::printf("Enter the name of the file with model parameters\n");
    std::fflush(stdout);
    ReadWord(stdin, inName);
    std::FILE* in = std::fopen(inName.c_str(), "r");
    if (!in) {
        std::perror(inName.c_str());
        return 1;
    }
    std::printf("Enter the name for output file\n");
    std::fflush(stdout);
    ReadWord(stdin, outName);
    std::FILE* out = std::fopen(outName.c_str(), "w");
    if (!out) {
        std::perror(outName.c_str());
        std::fclose(in);
        return 1;
    }

    SkipLine(in);
    std::fputs(kOutputHeader, out);
    ParameterSet p;
    bool malformed = false;
    while (ReadParameterSet(in, p, malformed)) {
        std::printf("Calculating benchmark functions\n");
        const IndexValues v = CalculateIndexValues(p);
        WriteResultLine(out, p, v);
        WriteConsoleLine(stdout, p, v);
        // After a record that did not read, the rest of the file is out of step.
        if (malformed) break;
    }
    std::fclose(in);
    std::fclose(out);
    return 0;
}
