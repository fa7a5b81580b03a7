#pragma once
// Panel images compared with reference pictures committed under tests/data/, which
// a person can open: PNG files of the panel turned a quarter clockwise, so that the
// demo's landscape view stands upright (pixel (x, y) of the file is logical pixel
// (x, y) of the canvas in rotation 3).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A panel image: 240 x 320 RGB565 values, row-major, as the stand-in shows it.
using Panel_image = std::vector<uint16_t>;

// tests/data/<name>.png read back as a panel image; fails the test and returns an
// empty image when the file is missing or not 320 x 240.
Panel_image Reference_image(const std::string &name);

// Pixel for pixel equal to the reference tests/data/<name>.png. On a mismatch writes
// <test>-<label>.actual.png (the image compared) and <test>-<label>.diff.png (the
// reference faded, every differing pixel magenta) into reference-output/ in the
// test's working directory, and names both files in the failure with the count
// and the first differing pixel; a match removes such pictures of an earlier
// failure. With KV_UPDATE_REFERENCES=1 in the environment it
// writes the image as the new reference instead (look at it before committing it).
testing::AssertionResult Matches_reference(const Panel_image &image, const std::string &name,
                                           const std::string &label);
