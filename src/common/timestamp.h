#pragma once

#include <QString>

// The local time as "2021-03-15-14_03_09": it ends the names of output files
// and begins the names of archived folders. Take it when the name is made.
QString timestamp_suffix();
