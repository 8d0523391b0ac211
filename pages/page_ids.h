#pragma once
// Page ids and their names. The names are also how a model file stores its quick pages, so
// they are given exactly; the page framework keeps the functions of each page by the same ids.
#include <cstdint>

enum PageId : uint8_t {
    PG_MAIN,
    PG_MENU,
    PG_REVERSE,
    PG_DREXP,
    PG_SUBTRIM,
    PG_TRAVELADJ,
    PG_THROCURVES,
    PG_PITCURVES,
    PG_THROHOLD,
    PG_GYROSENSE,
    PG_SWASH,
    PG_FAILSAFE,
    PG_SWITCHASSIGN,
    PG_MIXER,
    PG_MODEL,
    PG_TIMER,
    PG_SETTIMER,
    PG_TELEMCONFIG,
    PG_TRIM,
    PG_DATALOG,
    PG_MAINLAYOUT,
    PG_TXCONFIG,
    PG_TELEMMON,
    PG_CHANMON,
    PG_RANGE,
    PG_SCANNER,
    PG_ABOUT,
    PG_USB,
    PG_SPLASH,
    PG_LAST,
};

// The untranslated name of a page; "" for the menu page and for ids past the table.
const char *PAGE_BaseName(unsigned id);
// Translated name; the main page and the menu page both give "None" (an empty quick page).
const char *PAGE_GetName(unsigned id);
unsigned PAGE_GetStartPage();  // first id offered for selection
unsigned PAGE_GetNumPages();
