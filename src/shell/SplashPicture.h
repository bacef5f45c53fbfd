#pragma once

// Which picture the idle screen shows next. The pictures are numbered Splash_000.jpg to
// Splash_009.jpg in one folder and shown in turn; the first number missing from the
// folder sends the show back to 001.

#include <QString>

#include <cstdint>

// Advances number (the last picture shown) and returns the picture file to show, or an
// empty text when there is none to show: the folder does not exist (the number then
// stays), or the number fell back to 1 and Splash_001.jpg is missing as well.
QString NextSplashPicture(const QString &folder, std::int8_t &number);
