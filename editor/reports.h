// TRConfig's printed reports: a door file or CATEGORY.DAT listed on the printer PRN (LPT1
// as the platform's printers map it), record after record, with a way to stop between
// records.
#pragma once

#include "platform/file_system.h"
#include "platform/printer.h"
#include "shared/records.h"
#include "toolkit/screen.h"

#include <string>
#include <string_view>
#include <vector>

namespace trevanti::editor {

// What the reports work with: the editor's screen, the current directory and PRN.
struct ReportPlatform {
    toolkit::Screen& screen;
    platform::FileSystem& files;
    platform::Printers& printers;
};

// The report lines, without their line ends. The head names the file; a record's lines are
// those before its abort check (its closing empty line follows the check).
std::vector<std::string> DoorReportHead(std::string_view full_name);
std::vector<std::string> DoorReportLines(const DoorRecord& door);
std::vector<std::string> CategoryReportHead();
std::vector<std::string> CategoryReportLines(const CategoryRecord& category);

// "Print Door Data": a door file picked among TR*.DAT of the current directory.
void PrintDoorData(ReportPlatform& platform);

// "Print Category Data": CATEGORY.DAT of the current directory.
void PrintCategoryData(ReportPlatform& platform);

} // namespace trevanti::editor
