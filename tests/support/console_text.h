// What the program shows on the console, written out as a sysop reads it: the banner, the run's
// messages and the fatal line. The functions are made in e2e_run.cpp, for the end-to-end tests.
#pragma once

#include <string>

namespace longstays::test {

inline const std::string kUsage = "* Syntax: LongSt10.Exe <Node> <OutFilename> <NumOnTop>\n";
inline const std::string kInvalidCount = "* Error! Invalid number specified on commandline..\n";
inline const std::string kGetting = "* Getting LongStays .. ";
inline const std::string kCreating = "* Creating Bulletin .. ";
inline const std::string kOk = "Ok\n";

/// The five banner lines and their line ends, as every run starts.
inline const std::string kBannerText =
    "          .   ... ... ...  ... ... ... . . ...   \n"
    "          :   : : : : : .  :..  :  :.: :.: :..   \n"
    "+---------:..-:.:-:-:-:.:--..:--:--:-:--:--..:--------------------------------+\n"
    "|      longstays v1.0 - the longest calls of the BBS, as a bulletin           |\n"
    "+-----------------------------------------------------------------------------+\n";

/// "Only <rows> Toppers available .. ": every call made it into the table.
std::string OnlyToppers(int rows);

/// The node check's message for a configuration file it cannot use.
std::string NotFoundLine(const std::string& config_path);

/// The fatal line on standard output, e.g. FatalLine("101", "0012:0005").
std::string FatalLine(const std::string& code, const std::string& site);

}  // namespace longstays::test
