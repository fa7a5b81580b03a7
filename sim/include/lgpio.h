/* Stand-in of the Linux GPIO library (lgpio 0.2.x) for machines without a panel:
 * the calls the board layer makes, with the real library's names and signatures,
 * implemented over a model of the panel's controller (see sim/sim.h). */
#ifndef KV_SIM_LGPIO_H
#define KV_SIM_LGPIO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Line flags (lFlags). */
enum {
    LG_SET_ACTIVE_LOW = 4,
    LG_SET_OPEN_DRAIN = 8,
    LG_SET_OPEN_SOURCE = 16,
    LG_SET_PULL_UP = 32,
    LG_SET_PULL_DOWN = 64,
    LG_SET_PULL_NONE = 128
};

/* Error codes the stand-in returns, with the real header's names and values. */
enum {
    LG_BAD_HANDLE = -5,
    LG_SPI_OPEN_FAILED = -28,
    LG_BAD_I2C_BUS = -29,
    LG_BAD_I2C_ADDR = -30,
    LG_BAD_I2C_FLAGS = -32,
    LG_BAD_SPI_COUNT = -43,
    LG_SPI_XFER_FAILED = -48,
    LG_BAD_GPIO_NUMBER = -73,
    LG_CANNOT_OPEN_CHIP = -78,
    LG_GPIO_BUSY = -79,
    LG_SPI_IOCTL_FAILED = -88,
    LG_BAD_GPIOCHIP = -89,
    LG_BAD_PWM_FREQ = -102,
    LG_BAD_PWM_DUTY = -103
};

int lgGpiochipOpen(int gpioDev);
int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);
int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiWrite(int handle, const char *txBuf, int count);
int lgSpiClose(int handle);
int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles);
void lguSleep(double sleepSecs);

#ifdef __cplusplus
}
#endif

#endif
