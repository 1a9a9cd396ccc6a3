/*
 * Builds a new workbook sink per call, owned solely by the caller.
 */
#include "stats/statistics_sink_factory.h"

#include "stats/statistics_workbook.h"

std::unique_ptr<StatisticsSink> make_statistics_sink()
{
    return std::make_unique<StatisticsWorkbook>();
}
