#pragma once

#include "profile/vocabulary_profile.h"

#include <QString>

namespace profile {

// "词汇分布<timestamp>.xlsx".
QString profile_workbook_name();

// The sheet "词汇分布" (headline figures, the band and level tables and a
// native line chart of the cumulative coverage by band with 95% and 98%
// lines), the sheet "下一步要学" (the learn-next list) and, when names were
// counted as known, the sheet "人名地名" (the names). Written beside
// `path` under a temporary ASCII name (xlsxwriter_file) that replaces the
// target in one step, so a failed write leaves the old file or none.
// Returns false, with a reason in Chinese, on failure.
bool write_profile_workbook(const VocabularyProfile &profile, const QString &path, QString *error);

} // namespace profile
