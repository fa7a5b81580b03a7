// The transport: command framing and the one loop that cuts pixel data into
// transfers.
#include "board/lcd_transport.h"

#include <array>
#include <cstring>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"

namespace {

int Data_command_line = 25;
// One buffer shared by every call, so two threads must not send pixels at once.
std::array<uint8_t, Lcd_transfer_bytes> Staging;

void Data_command(int level) {
    if (Data_command_line >= 0) {
        Lgpio_write_pin(Data_command_line, level);
    }
}

}  // namespace

void Lcd_transport_lines(int data_command) { Data_command_line = data_command; }

void Lcd_send_command_bytes(uint8_t command, const uint8_t *params, std::size_t count) {
    Data_command(0);
    LG_SPI_writebyte(command);
    for (std::size_t i = 0; i < count; ++i) {
        Data_command(1);
        LG_SPI_writebyte(params[i]);
    }
}

void Lcd_send_command(uint8_t command, const uint8_t *params, std::size_t count) {
    Data_command(0);
    LG_SPI_writebyte(command);
    // Without parameters the line stays low after the command; Lcd_send_pixels raises it itself
    // before its data.
    if (count > 0) {
        Data_command(1);
        LG_SPI_write_bytes(params, static_cast<int>(count));
    }
}

void Lcd_send_pixels(const uint8_t *first, std::size_t row_bytes, std::size_t stride, std::size_t rows,
                     std::size_t chunk) {
    Data_command(1);
    // A chunk of 0 would never advance the loop below, and one above the buffer's size would
    // overrun Staging.
    if (chunk == 0 || chunk > Staging.size()) {
        chunk = Staging.size();
    }
    // Runs that follow one another in memory are one run.
    if (stride == row_bytes && rows > 1) {
        // Full-width rows thus mostly skip the copy: 320 rows of 480 bytes become one run of
        // 153,600, sent as 37 direct transfers of 4,096 and a staged rest of 2,048.
        row_bytes *= rows;
        rows = 1;
    }
    std::size_t filled = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const uint8_t *run = first + r * stride;
        for (std::size_t done = 0; done < row_bytes;) {
            // Takes what is left of the run or the room left in the transfer, whichever is
            // smaller. With separate runs of 100 bytes and a chunk of 240, the third run gives 40
            // bytes to complete a transfer and its other 60 start the next.
            const std::size_t n = row_bytes - done < chunk - filled ? row_bytes - done : chunk - filled;
            if (filled == 0 && n == chunk) {
                LG_SPI_write_bytes(run + done, static_cast<int>(n));
            } else {
                std::memcpy(Staging.data() + filled, run + done, n);
                filled += n;
                if (filled == chunk) {
                    LG_SPI_write_bytes(Staging.data(), static_cast<int>(filled));
                    filled = 0;
                }
            }
            done += n;
        }
    }
    // Sends the last, shorter transfer; `filled` carries over from run to run, so only the end of
    // all runs flushes a partial one.
    if (filled > 0) {
        LG_SPI_write_bytes(Staging.data(), static_cast<int>(filled));
    }
}
