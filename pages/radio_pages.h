#pragma once
// The pages that work the radio directly: the range test at reduced power and the scanner.
#include <cstdint>

#include "pages/pages.h"

void PAGE_RangeInit(int8_t argument);
void PAGE_RangeExit();
// Starts (non-zero) or ends (0) the reduced-power test of the range page.
void RANGE_test(int on);

void PAGE_ScannerInit(int8_t argument);
void PAGE_ScannerEvent();
void PAGE_ScannerExit();
constexpr PageRow SCANNER_PAGE = {PAGE_ScannerInit, PAGE_ScannerEvent, PAGE_ScannerExit};
