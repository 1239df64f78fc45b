// Writes the Color drive-compensation table as a C++ source file: every grid point measured as
// CompensationMeasure.h describes, the rows given with the design kept exactly.
//   vorn_color_table modules/color/DriveCompensationTable.cpp

#include "tools/color-table/CompensationMeasure.h"

#include <cmath>
#include <cstdio>

using namespace qn::color::tablegen;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output .cpp>\n", argv[0]);
        return 2;
    }

    qn::color::CompensationTable table {};
    double worstPublishedDb = 0.0;

    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < numDrives; ++i)
            for (int j = 0; j < numCharacters; ++j)
                table[(size_t) s][(size_t) i][(size_t) j] = (float) measureMakeupGain (s, gridDrive (i), gridCharacter (j));

    for (const auto& row : publishedRows)
        for (int j = 0; j < numCharacters; ++j)
        {
            auto& cell = table[(size_t) row.style][(size_t) row.driveIndex][(size_t) j];
            const auto deviationDb = 20.0 * std::log10 ((double) cell / row.values[j]);
            worstPublishedDb = std::max (worstPublishedDb, std::abs (deviationDb));
            cell = row.values[j];
        }

    auto* out = std::fopen (argv[1], "w");

    if (out == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }

    std::fprintf (out, "// Written by tools/color-table (vorn_color_table); do not edit by hand.\n"
                       "// Makeup gains [style][drive / 32][(character + 1) * 2]: a 1 kHz sine at -18 dBFS\n"
                       "// through each saturator at 384 kHz, input amplitude over the output's 1 kHz amplitude.\n\n"
                       "#include \"modules/color/DriveCompensation.h\"\n\n"
                       "namespace qn::color\n{\n\nconst CompensationTable compensationTable { {\n");
    const char* names[] = { "Preamp", "Tube", "Tape" };

    for (int s = 0; s < 3; ++s)
    {
        std::fprintf (out, "    // %s\n    { {\n", names[s]);

        for (int i = 0; i < numDrives; ++i)
        {
            std::fprintf (out, "        { ");

            for (int j = 0; j < numCharacters; ++j)
                std::fprintf (out, "%.6ff%s", (double) table[(size_t) s][(size_t) i][(size_t) j], j + 1 < numCharacters ? ", " : "");

            std::fprintf (out, " },\n");
        }

        std::fprintf (out, "    } },\n");
    }

    std::fprintf (out, "} };\n\n} // namespace qn::color\n");
    std::fclose (out);
    std::printf ("worst deviation of a measured published value: %.4f dB\n", worstPublishedDb);
    return 0;
}
