#pragma once

#include "stats/result_row.h"

#include <memory>

// The sink that every count writes its rows to: the statistics workbook.
// RunThread and lexmora-cli both create their sink here, so both write the
// same file.
std::unique_ptr<StatisticsSink> make_statistics_sink();
