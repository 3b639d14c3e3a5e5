// The explanation that the import shows first, and the prompt of the key
// that the user presses to go on.
#pragma once

#include <string_view>

namespace w2d {

// The explanation's lines, in the order line output writes them (each on the
// row below the one before), trailing blanks included.
inline constexpr std::string_view kExplanation[] = {
    "",
    "The data are from the Web-of-Science in the format \"Save to File\".",
    "The program assumes a file with input and with the name \"data.txt\".",
    "",
    "Note that the default \"savedrecs.txt\" is too long a filename for this ",
    "program to handle. Rename it into \"data.txt\", please.",
    "",
    "The output is the organization of this information in files which allow for ",
    "relational database management (e.g., MS Access) or separate analysis as ",
    "spreadsheets. These files are in the dBASE-format.",
    "",
    "The program uses a lot of diskspace which is given free thereafter.",
    "Without sufficient diskspace an error is generated and the routine stops.",
    "",
};

// The key prompt written by line output after the explanation.
inline constexpr std::string_view kExplanationPrompt = "Any key >";

}  // namespace w2d
