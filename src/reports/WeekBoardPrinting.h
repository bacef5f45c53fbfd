#pragma once

// Lets the week board print through the report engine and its preview.
void InstallWeekBoardPrinting();
