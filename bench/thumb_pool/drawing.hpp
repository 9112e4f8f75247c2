#pragma once
#include <string>

// A drawing set: `pages` A3 landscape sheets of vector linework (a grid, walls,
// arcs, dimension ticks, hatching) with a title block; every fifth sheet is
// dense enough (over 3000 objects) for the thumbnail renderer to hide its
// tiny strokes. The same seed gives the same file.
std::string drawing_set(int pages, unsigned seed = 42);
