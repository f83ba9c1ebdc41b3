#pragma once

#include "platform/XlsxStyles.h"

#include <QStringView>

// How a spreadsheet lays out the text of a cell, estimated without the fonts
// themselves (the command-line program has none). Widths are counted in
// characters of the workbook's standard font, the unit column widths are
// given in: the width of its digit "0". Each character counts as a share of
// that width by its class (narrow, common, capital, wide), shares rounded up
// so that the estimate is never narrower than the common sans and serif faces
// (Arial, Times New Roman and the faces printing in their place) print it:
// a text estimated to fit one line fits it, and a wrapped one gets at least
// the lines it takes.

// Width in characters of a column without one of its own.
constexpr double XlsxStandardColumnWidth = 8.43;

// Width of the text at this font, in characters of a standard font of
// standardSize points.
double xlsxTextWidth(QStringView text, const XlsxFontSpec &font, double standardSize);

// Lines a wrapping cell shows the text in within room characters of the
// standard font: words go onto a line while they fit, a word wider than the
// room is broken inside, and a line break in the text starts a new line.
int xlsxWrappedLines(QStringView text, const XlsxFontSpec &font, double standardSize, double room);

// Height in points a row needs to show this many lines of the font.
double xlsxLinesHeight(int lines, const XlsxFontSpec &font);
