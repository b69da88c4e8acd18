#pragma once

class QString;
class Report;

// Instructions per painted frame (callgrind) and wall time per frame (Google
// Benchmark) of every effect, from the paint micro-benchmark.
void addPaintFigures(Report &report, const QString &paintBench);
