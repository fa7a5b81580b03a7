/* Stand-in of the Linux GPIO library (lgpio 0.2.x) for machines without a panel:
 * the calls the board layer and a program of one's own make, with the real
 * library's names and signatures, implemented over a model of the panel's
 * controller (see sim/sim.h). As in the real header, the version, the flags and
 * the error codes are macros, so that `#ifdef LG_BAD_HANDLE` works. */
#ifndef KV_SIM_LGPIO_H
#define KV_SIM_LGPIO_H

/* The release whose results the stand-in gives: 0.2.2. */
#define LGPIO_VERSION 0x00020200

/* Line flags (lFlags). */
#define LG_SET_ACTIVE_LOW 4
#define LG_SET_OPEN_DRAIN 8
#define LG_SET_OPEN_SOURCE 16
#define LG_SET_PULL_UP 32
#define LG_SET_PULL_DOWN 64
#define LG_SET_PULL_NONE 128

/* Edge flags, which the kernel refuses on an output's claim. */
#define LG_RISING_EDGE 1
#define LG_FALLING_EDGE 2
#define LG_BOTH_EDGES 3

/* Error codes, with the real header's names (and spelling) and values: every one
 * the stand-in returns, and the few more a caller of these calls may test for. */
#define LG_OKAY 0
#define LG_NO_HANDLE (-4)
#define LG_BAD_HANDLE (-5)
#define LG_NOT_PERMITTED (-7)
#define LG_GPIO_IN_USE (-11)
#define LG_BAD_PARAM_NUM (-12)
#define LG_NO_MEMORY (-18)
#define LG_I2C_OPEN_FAILED (-26)
#define LG_SPI_OPEN_FAILED (-28)
#define LG_BAD_I2C_BUS (-29)
#define LG_BAD_I2C_ADDR (-30)
#define LG_BAD_I2C_FLAGS (-32)
#define LG_BAD_SPI_COUNT (-43)
#define LG_SPI_XFER_FAILED (-48)
#define LG_BAD_GPIO_NUMBER (-73)
#define LG_BAD_READ (-76)
#define LG_BAD_WRITE (-77)
#define LG_CANNOT_OPEN_CHIP (-78)
#define LG_GPIO_BUSY (-79)
#define LG_GPIO_NOT_ALLOCATED (-80)
#define LG_NOT_A_GPIOCHIP (-81)
#define LG_NOT_ENOUGH_MEMORY (-82)
#define LG_UNEGPECTED_ERROR (-85)
#define LG_BAD_PWM_MICROS (-86)
#define LG_SPI_IOCTL_FAILED (-88)
#define LG_BAD_GPIOCHIP (-89)
#define LG_TX_QUEUE_FULL (-96)
#define LG_BAD_PWM_FREQ (-102)
#define LG_BAD_PWM_DUTY (-103)
#define LG_GPIO_NOT_AN_OUTPUT (-104)

#ifdef __cplusplus
extern "C" {
#endif

int lgGpiochipOpen(int gpioDev);
int lgGpiochipClose(int handle);
int lgGpioGetMode(int handle, int gpio);
int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioFree(int handle, int gpio);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);
int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiClose(int handle);
int lgSpiWrite(int handle, const char *txBuf, int count);
int lgSpiClose(int handle);
int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);
int lgI2cClose(int handle);
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles);
void lguSleep(double sleepSecs);

#ifdef __cplusplus
}
#endif

#endif
