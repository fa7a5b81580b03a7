#pragma once
// The canvas as a Python buffer: a (height, width) view of RGB565 values over
// the frame buffer itself, in the logical view's rows and columns for any
// rotation (the rotation lies in the strides, some of them negative), each value
// in canvas byte order (format ">H"). The view keeps the frame buffer alive, so a
// numpy array or memoryview taken from it stays valid after its panel is closed.
#include <Python.h>

#include <cstdint>
#include <memory>
#include <vector>

// The frame buffer of one panel, 240 x 320 pixels as the panel stands.
struct Frame {
    std::vector<uint16_t> pixels;
};

// Makes the type ready (once, at the module's start) and adds it to the module.
// @return false with a Python error set when that failed
bool Canvas_view_ready(PyObject *module);

// A new view of `frame` as the canvas in `rotate` (0 to 3) shows it.
// @return a new reference, or null with a Python error set
PyObject *Canvas_view_new(std::shared_ptr<Frame> frame, uint16_t rotate);
