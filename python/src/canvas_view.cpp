// A small type of its own rather than pybind11's buffer support: pybind11 2.10
// hands a consumer that asks for no strides (bytes(view), a plain C reader) the
// base pointer as if the view were contiguous, which for a turned canvas would
// read outside the frame. This type refuses such a request instead.
#include "python/src/canvas_view.h"

#include <new>
#include <utility>

#include "gui/lcd_gui.h"

namespace {

struct Canvas_view {
    PyObject_HEAD
    std::shared_ptr<Frame> *frame;  // owned: deleted with the view
    uint16_t *base;                 // logical pixel (0, 0)
    Py_ssize_t shape[2];            // rows, columns
    Py_ssize_t strides[2];          // bytes a row, bytes a column
    bool contiguous;                // rotation 0: rows as the panel's rows
};

PyTypeObject *View_type = nullptr;

void View_dealloc(PyObject *self) {
    auto *view = reinterpret_cast<Canvas_view *>(self);
    delete view->frame;
    view->frame = nullptr;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

int View_getbuffer(PyObject *self, Py_buffer *buffer, int flags) {
    auto *view = reinterpret_cast<Canvas_view *>(self);
    const bool strided = (flags & PyBUF_STRIDES) == PyBUF_STRIDES;
    const bool wants_c = (flags & PyBUF_C_CONTIGUOUS) == PyBUF_C_CONTIGUOUS ||
                         (flags & PyBUF_ANY_CONTIGUOUS) == PyBUF_ANY_CONTIGUOUS;
    const bool wants_f = (flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS;
    if (!view->contiguous && (!strided || wants_c || wants_f)) {
        buffer->obj = nullptr;
        PyErr_SetString(PyExc_BufferError,
                        "the canvas turned by its rotation is not contiguous in memory: "
                        "read it through numpy or memoryview, which take its strides");
        return -1;
    }
    if (view->contiguous && wants_f) {
        buffer->obj = nullptr;
        PyErr_SetString(PyExc_BufferError, "the canvas is stored row by row (C order), not column by column");
        return -1;
    }
    buffer->obj = Py_NewRef(self);
    buffer->buf = view->base;
    buffer->len = view->shape[0] * view->shape[1] * Py_ssize_t{sizeof(uint16_t)};
    buffer->readonly = 0;
    buffer->itemsize = sizeof(uint16_t);
    // Canvas byte order is high byte first on every processor.
    buffer->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT ? const_cast<char *>(">H") : nullptr;
    const bool shaped = (flags & PyBUF_ND) == PyBUF_ND;
    buffer->ndim = shaped ? 2 : 1;
    buffer->shape = shaped ? view->shape : nullptr;
    buffer->strides = strided ? view->strides : nullptr;
    buffer->suboffsets = nullptr;
    buffer->internal = nullptr;
    return 0;
}

PyObject *View_repr(PyObject *self) {
    auto *view = reinterpret_cast<Canvas_view *>(self);
    return PyUnicode_FromFormat("<kavrendol.Canvas %zd x %zd RGB565>", view->shape[1], view->shape[0]);
}

PyType_Slot View_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(View_dealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(View_repr)},
    {Py_bf_getbuffer, reinterpret_cast<void *>(View_getbuffer)},
    {Py_tp_doc, const_cast<char *>(
        "The panel's canvas as a writable buffer of RGB565 values, shape (height, width)\n"
        "in the logical view (x across, y down), over the frame buffer itself: no copy.\n"
        "np.asarray(panel.canvas) is a numpy view of dtype '>u2'; memoryview() works too.\n"
        "What numpy writes, the drawing calls and display*() see, and back. The view keeps\n"
        "the frame buffer alive after its panel is closed (it is then no longer shown).")},
    {0, nullptr},
};

PyType_Spec View_spec = {"kavrendol.Canvas", sizeof(Canvas_view), 0, Py_TPFLAGS_DEFAULT, View_slots};

}  // namespace

bool Canvas_view_ready(PyObject *module) {
    if (View_type == nullptr) {
        View_type = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&View_spec));
        if (View_type == nullptr) {
            return false;
        }
    }
    Py_INCREF(View_type);
    if (PyModule_AddObject(module, "Canvas", reinterpret_cast<PyObject *>(View_type)) != 0) {
        Py_DECREF(View_type);
        return false;
    }
    return true;
}

PyObject *Canvas_view_new(std::shared_ptr<Frame> frame, uint16_t rotate) {
    auto *view = PyObject_New(Canvas_view, View_type);
    if (view == nullptr) {
        return nullptr;
    }
    view->frame = new (std::nothrow) std::shared_ptr<Frame>(std::move(frame));
    if (view->frame == nullptr) {
        Py_DECREF(view);
        return PyErr_NoMemory();
    }
    uint16_t *pixels = (*view->frame)->pixels.data();
    // Where logical (0, 0) lies, and how far one step down and one step right
    // move on the panel (Gui_panel_position's mapping, in bytes).
    constexpr Py_ssize_t pixel = sizeof(uint16_t);
    constexpr Py_ssize_t row = Panel_width * pixel;
    uint16_t x0 = 0;
    uint16_t y0 = 0;
    uint16_t x1 = 0;
    uint16_t y1 = 0;
    uint16_t x2 = 0;
    uint16_t y2 = 0;
    Gui_panel_position(rotate, 0, 0, x0, y0);
    Gui_panel_position(rotate, 1, 0, x1, y1);
    Gui_panel_position(rotate, 0, 1, x2, y2);
    const bool portrait = rotate % 2 == 0;
    view->base = pixels + std::size_t{y0} * Panel_width + x0;
    view->shape[0] = portrait ? Panel_height : Panel_width;
    view->shape[1] = portrait ? Panel_width : Panel_height;
    view->strides[0] = (y2 - y0) * row + (x2 - x0) * pixel;
    view->strides[1] = (y1 - y0) * row + (x1 - x0) * pixel;
    view->contiguous = rotate == 0;
    return reinterpret_cast<PyObject *>(view);
}
