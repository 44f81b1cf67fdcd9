// What reading a table tells the user. The tables decide what is said and
// what follows; the frontend writes the text (frontend/setting_reports.cpp).
// Called on whichever thread probes first, possibly holding tb_mutex.
#pragma once

// A table file found on the path could not be mapped into memory (the
// engine ends right after).
void report_table_not_mapped(const char* name, const char* extension);
// A table file is not a valid table of its kind; it is left unused.
void report_corrupted_table();
