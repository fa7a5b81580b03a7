/* Stand-in of the Linux GPIO library (lgpio 0.2.x) for machines without a board:
 * every function of the real header, with its names, signatures, constants and
 * struct layouts, implemented over a model of a Raspberry Pi's header, SPI
 * devices, I2C buses and serial ports, with the panel's controller on the
 * header's lines and SPI device 0.0 (see sim/sim.h). As in the real header, the
 * version, the flags and the error codes are macros, so that `#ifdef
 * LG_BAD_HANDLE` works, and it includes what the real one does, so that
 * `uint64_t` and `pthread_t` need nothing more. */
#ifndef KV_SIM_LGPIO_H
#define KV_SIM_LGPIO_H

#include <inttypes.h>
#include <pthread.h>
#include <stdint.h>
/* The kernel's GPIO interface, as the real header includes it. */
#if defined(__has_include)
#if __has_include(<linux/gpio.h>)
#include <linux/gpio.h>
#endif
#endif

/* The release whose results the stand-in gives: 0.2.2. */
#define LGPIO_VERSION 0x00020200

/* Configuration ids (lguGetInternal, lguSetInternal). */
#define LG_CFG_ID_DEBUG_LEVEL 0
#define LG_CFG_ID_MIN_DELAY 1

/* Environment variables naming the configuration and the work directories. */
#define LG_CD "LG_CD"
#define LG_WD "LG_WD"

#define LG_MAX_PATH 1024
#define MAX_REPORT 250
#define MAX_SAMPLE 4000
#define STACK_SIZE (256 * 1024)
#define LG_USER_LEN 16
#define LG_SALT_LEN 16
#define LG_GPIO_LABEL_LEN 32
#define LG_GPIO_NAME_LEN 32
#define LG_GPIO_USER_LEN 32

/* Thread and notification states. */
#define LG_THREAD_NONE 0
#define LG_THREAD_STARTED 1
#define LG_THREAD_RUNNING 2

#define LG_NOTIFY_CLOSED 0
#define LG_NOTIFY_CLOSING 1
#define LG_NOTIFY_RUNNING 2
#define LG_NOTIFY_PAUSED 3

/* File modes and seek origins: the daemon's (no file function in this header). */
#define LG_FILE_NONE 0
#define LG_FILE_MIN 1
#define LG_FILE_READ 1
#define LG_FILE_WRITE 2
#define LG_FILE_RW 3
#define LG_FILE_APPEND 4
#define LG_FILE_CREATE 8
#define LG_FILE_TRUNC 16
#define LG_FILE_MAX 31

#define LG_FROM_START 0
#define LG_FROM_CURRENT 1
#define LG_FROM_END 2

/* A line's mode bits as the kernel gives them (lgGpioGetMode, lgGpioGetLineInfo). */
#define LG_GPIO_IS_KERNEL 1
#define LG_GPIO_IS_OUTPUT 2
#define LG_GPIO_IS_ACTIVE_LOW 4
#define LG_GPIO_IS_OPEN_DRAIN 8
#define LG_GPIO_IS_OPEN_SOURCE 16
#define LG_GPIO_IS_PULL_UP 32
#define LG_GPIO_IS_PULL_DOWN 64
#define LG_GPIO_IS_PULL_NONE 128
#define LG_GPIO_IS_INPUT 65536
#define LG_GPIO_IS_RISING_EDGE 131072
#define LG_GPIO_IS_FALLING_EDGE 262144
#define LG_GPIO_IS_REALTIME_CLOCK 524288

/* Edge flags (eFlags), which the kernel refuses on an output's claim. */
#define LG_RISING_EDGE 1
#define LG_FALLING_EDGE 2
#define LG_BOTH_EDGES 3

/* Line flags (lFlags). */
#define LG_SET_ACTIVE_LOW 4
#define LG_SET_OPEN_DRAIN 8
#define LG_SET_OPEN_SOURCE 16
#define LG_SET_PULL_UP 32
#define LG_SET_PULL_DOWN 64
#define LG_SET_PULL_NONE 128
#define LG_SET_REALTIME_CLOCK 256
#define LG_SET_INPUT 512
#define LG_SET_OUTPUT 1024

/* Levels, and a report's level for a watchdog timeout. */
#define LG_LOW 0
#define LG_HIGH 1
#define LG_TIMEOUT 2

/* Kinds of tx (lgTxBusy, lgTxRoom). */
#define LG_TX_PWM 0
#define LG_TX_WAVE 1

#define LG_MAX_MICS_DEBOUNCE 5000000
#define LG_MAX_MICS_WATCHDOG 300000000
#define LG_MAX_MICS_DELAY 5e6
#define LG_MAX_MILS_DELAY 300e6

/* Script states: the daemon's. */
#define LG_SCRIPT_INITING 0
#define LG_SCRIPT_READY 1
#define LG_SCRIPT_RUNNING 2
#define LG_SCRIPT_WAITING 3
#define LG_SCRIPT_EXITED 4
#define LG_SCRIPT_ENDED 5
#define LG_SCRIPT_HALTED 6
#define LG_SCRIPT_FAILED 7

#define LG_MAX_SPI_DEVICE_COUNT (1 << 16)
#define LG_I2C_RDRW_IOCTL_MAX_MSGS 42
#define LG_MAX_I2C_DEVICE_COUNT (1 << 16)
#define LG_MAX_I2C_ADDR 0x7F

/* lgI2cZip's commands. */
#define LG_I2C_END 0
#define LG_I2C_ESC 1
#define LG_I2C_ADDR 2
#define LG_I2C_FLAGS 3
#define LG_I2C_READ 4
#define LG_I2C_WRITE 5

/* Reports that fit in one write to a notification's pipe: as in the real header,
 * <limits.h> must be included first for PIPE_BUF. */
#define MAX_EMITS (PIPE_BUF / sizeof(lgGpioReport_t))

/* 64-bit byte order. */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define htonll(x) (x)
#define ntohll(x) (x)
#else
#define htonll(x) ((((uint64_t)htonl((uint32_t)(x))) << 32) | htonl((uint32_t)((uint64_t)(x) >> 32)))
#define ntohll(x) ((((uint64_t)ntohl((uint32_t)(x))) << 32) | ntohl((uint32_t)((uint64_t)(x) >> 32)))
#endif

/* Error codes, with the real header's names (and spelling) and values. */
#define LG_OKAY 0
#define LG_INIT_FAILED (-1)
#define LG_BAD_MICROS (-2)
#define LG_BAD_PATHNAME (-3)
#define LG_NO_HANDLE (-4)
#define LG_BAD_HANDLE (-5)
#define LG_BAD_SOCKET_PORT (-6)
#define LG_NOT_PERMITTED (-7)
#define LG_SOME_PERMITTED (-8)
#define LG_BAD_SCRIPT (-9)
#define LG_BAD_TX_TYPE (-10)
#define LG_GPIO_IN_USE (-11)
#define LG_BAD_PARAM_NUM (-12)
#define LG_DUP_TAG (-13)
#define LG_TOO_MANY_TAGS (-14)
#define LG_BAD_SCRIPT_CMD (-15)
#define LG_BAD_VAR_NUM (-16)
#define LG_NO_SCRIPT_ROOM (-17)
#define LG_NO_MEMORY (-18)
#define LG_SOCK_READ_FAILED (-19)
#define LG_SOCK_WRIT_FAILED (-20)
#define LG_TOO_MANY_PARAM (-21)
#define LG_SCRIPT_NOT_READY (-22)
#define LG_BAD_TAG (-23)
#define LG_BAD_MICS_DELAY (-24)
#define LG_BAD_MILS_DELAY (-25)
#define LG_I2C_OPEN_FAILED (-26)
#define LG_SERIAL_OPEN_FAILED (-27)
#define LG_SPI_OPEN_FAILED (-28)
#define LG_BAD_I2C_BUS (-29)
#define LG_BAD_I2C_ADDR (-30)
#define LG_BAD_SPI_CHANNEL (-31)
#define LG_BAD_I2C_FLAGS (-32)
#define LG_BAD_SPI_FLAGS (-33)
#define LG_BAD_SERIAL_FLAGS (-34)
#define LG_BAD_SPI_SPEED (-35)
#define LG_BAD_SERIAL_DEVICE (-36)
#define LG_BAD_SERIAL_SPEED (-37)
#define LG_BAD_FILE_PARAM (-38)
#define LG_BAD_I2C_PARAM (-39)
#define LG_BAD_SERIAL_PARAM (-40)
#define LG_I2C_WRITE_FAILED (-41)
#define LG_I2C_READ_FAILED (-42)
#define LG_BAD_SPI_COUNT (-43)
#define LG_SERIAL_WRITE_FAILED (-44)
#define LG_SERIAL_READ_FAILED (-45)
#define LG_SERIAL_READ_NO_DATA (-46)
#define LG_UNKNOWN_COMMAND (-47)
#define LG_SPI_XFER_FAILED (-48)
#define LG_BAD_POINTER (-49)
#define LG_MSG_TOOBIG (-50)
#define LG_BAD_MALLOC_MODE (-51)
#define LG_TOO_MANY_SEGS (-52)
#define LG_BAD_I2C_SEG (-53)
#define LG_BAD_SMBUS_CMD (-54)
#define LG_BAD_I2C_WLEN (-55)
#define LG_BAD_I2C_RLEN (-56)
#define LG_BAD_I2C_CMD (-57)
#define LG_FILE_OPEN_FAILED (-58)
#define LG_BAD_FILE_MODE (-59)
#define LG_BAD_FILE_FLAG (-60)
#define LG_BAD_FILE_READ (-61)
#define LG_BAD_FILE_WRITE (-62)
#define LG_FILE_NOT_ROPEN (-63)
#define LG_FILE_NOT_WOPEN (-64)
#define LG_BAD_FILE_SEEK (-65)
#define LG_NO_FILE_MATCH (-66)
#define LG_NO_FILE_ACCESS (-67)
#define LG_FILE_IS_A_DIR (-68)
#define LG_BAD_SHELL_STATUS (-69)
#define LG_BAD_SCRIPT_NAME (-70)
#define LG_CMD_INTERRUPTED (-71)
#define LG_BAD_EVENT_REQUEST (-72)
#define LG_BAD_GPIO_NUMBER (-73)
#define LG_BAD_GROUP_SIZE (-74)
#define LG_BAD_LINEINFO_IOCTL (-75)
#define LG_BAD_READ (-76)
#define LG_BAD_WRITE (-77)
#define LG_CANNOT_OPEN_CHIP (-78)
#define LG_GPIO_BUSY (-79)
#define LG_GPIO_NOT_ALLOCATED (-80)
#define LG_NOT_A_GPIOCHIP (-81)
#define LG_NOT_ENOUGH_MEMORY (-82)
#define LG_POLL_FAILED (-83)
#define LG_TOO_MANY_GPIOS (-84)
#define LG_UNEGPECTED_ERROR (-85)
#define LG_BAD_PWM_MICROS (-86)
#define LG_NOT_GROUP_LEADER (-87)
#define LG_SPI_IOCTL_FAILED (-88)
#define LG_BAD_GPIOCHIP (-89)
#define LG_BAD_CHIPINFO_IOCTL (-90)
#define LG_BAD_CONFIG_FILE (-91)
#define LG_BAD_CONFIG_VALUE (-92)
#define LG_NO_PERMISSIONS (-93)
#define LG_BAD_USERNAME (-94)
#define LG_BAD_SECRET (-95)
#define LG_TX_QUEUE_FULL (-96)
#define LG_BAD_CONFIG_ID (-97)
#define LG_BAD_DEBOUNCE_MICS (-98)
#define LG_BAD_WATCHDOG_MICS (-99)
#define LG_BAD_SERVO_FREQ (-100)
#define LG_BAD_SERVO_WIDTH (-101)
#define LG_BAD_PWM_FREQ (-102)
#define LG_BAD_PWM_DUTY (-103)
#define LG_GPIO_NOT_AN_OUTPUT (-104)
#define LG_INVALID_GROUP_ALERT (-105)

#ifdef __cplusplus
extern "C" {
#endif

/* One edge (or watchdog timeout) on a line claimed for alerts. */
typedef struct lgGpioReport_s {
    uint64_t timestamp; /* ns on the monotonic clock */
    uint8_t chip;       /* gpiochip number */
    uint8_t gpio;       /* line offset */
    uint8_t level;      /* 0 low, 1 high, 2 watchdog timeout */
    uint8_t flags;      /* none defined: a non-zero value means ignore the report */
} lgGpioReport_t;

typedef struct lgGpioAlert_s {
    lgGpioReport_t report;
    int nfyHandle; /* the notification given at the claim, or -1 */
} lgGpioAlert_t, *lgGpioAlert_p;

typedef struct lgChipInfo_s {
    uint32_t lines;
    char name[LG_GPIO_NAME_LEN];
    char label[LG_GPIO_LABEL_LEN];
} lgChipInfo_t, *lgChipInfo_p;

typedef struct lgLineInfo_s {
    uint32_t offset;
    uint32_t lFlags; /* the kernel's mode bits (LG_GPIO_IS_*) */
    char name[LG_GPIO_NAME_LEN];
    char user[LG_GPIO_USER_LEN];
} lgLineInfo_t, *lgLineInfo_p;

/* One step of a wave: `bits` the levels of the lines `mask` selects, then
 * `delay` microseconds to the next step. */
typedef struct lgPulse_s {
    uint64_t bits;
    uint64_t mask;
    int64_t delay;
} lgPulse_t, *lgPulse_p;

typedef struct {
    uint16_t addr;
    uint16_t flags;
    uint16_t len;
    uint8_t *buf;
} lgI2cMsg_t;

typedef struct {
    uint16_t state;
    int fd;
    int pipe_number;
    int max_emits;
} lgNotify_t;

typedef void (*lgGpioAlertsFunc_t)(int num_alerts, lgGpioAlert_p alerts, void *userdata);
typedef void *(lgThreadFunc_t)(void *);
typedef void (*callbk_t)();

/* Chips and lines. */
int lgGpiochipOpen(int gpioDev);
int lgGpiochipClose(int handle);
int lgGpioGetChipInfo(int handle, lgChipInfo_p chipInfo);
int lgGpioGetLineInfo(int handle, int gpio, lgLineInfo_p lineInfo);
int lgGpioGetMode(int handle, int gpio);
int lgGpioSetUser(int handle, const char *gpiouser);
int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioClaimAlert(int handle, int lFlags, int eFlags, int gpio, int nfyHandle);
int lgGpioFree(int handle, int gpio);
int lgGroupClaimInput(int handle, int lFlags, int count, const int *gpios);
int lgGroupClaimOutput(int handle, int lFlags, int count, const int *gpios, const int *levels);
int lgGroupFree(int handle, int gpio);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);
int lgGroupRead(int handle, int gpio, uint64_t *groupBits);
int lgGroupWrite(int handle, int gpio, uint64_t groupBits, uint64_t groupMask);

/* Tx: pulses, PWM, servo pulses and waves, timed by the library. */
int lgTxPulse(int handle, int gpio, int pulseOn, int pulseOff, int pulseOffset, int pulseCycles);
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles);
int lgTxServo(int handle, int gpio, int pulseWidth, int servoFrequency, int servoOffset, int servoCycles);
int lgTxWave(int handle, int gpio, int count, lgPulse_p pulses);
int lgTxBusy(int handle, int gpio, int kind);
int lgTxRoom(int handle, int gpio, int kind);

/* Alerts. */
int lgGpioSetDebounce(int handle, int gpio, int debounce_us);
int lgGpioSetWatchdog(int handle, int gpio, int watchdog_us);
int lgGpioSetAlertsFunc(int handle, int gpio, lgGpioAlertsFunc_t cbf, void *userdata);
void lgGpioSetSamplesFunc(lgGpioAlertsFunc_t cbf, void *userdata);

/* Notifications. */
int lgNotifyOpen(void);
int lgNotifyClose(int handle);
int lgNotifyPause(int handle);
int lgNotifyResume(int handle);

/* I2C. */
int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);
int lgI2cClose(int handle);
int lgI2cWriteQuick(int handle, int bitVal);
int lgI2cWriteByte(int handle, int byteVal);
int lgI2cReadByte(int handle);
int lgI2cWriteByteData(int handle, int i2cReg, int byteVal);
int lgI2cReadByteData(int handle, int i2cReg);
int lgI2cWriteWordData(int handle, int i2cReg, int wordVal);
int lgI2cReadWordData(int handle, int i2cReg);
int lgI2cProcessCall(int handle, int i2cReg, int wordVal);
int lgI2cWriteBlockData(int handle, int i2cReg, const char *txBuf, int count);
int lgI2cReadBlockData(int handle, int i2cReg, char *rxBuf);
int lgI2cBlockProcessCall(int handle, int i2cReg, char *ioBuf, int count);
int lgI2cReadI2CBlockData(int handle, int i2cReg, char *rxBuf, int count);
int lgI2cWriteI2CBlockData(int handle, int i2cReg, const char *txBuf, int count);
int lgI2cReadDevice(int handle, char *rxBuf, int count);
int lgI2cWriteDevice(int handle, const char *txBuf, int count);
int lgI2cSegments(int handle, lgI2cMsg_t *segs, int count);
int lgI2cZip(int handle, const char *txBuf, int txCount, char *rxBuf, int rxCount);

/* Serial. */
int lgSerialOpen(const char *serDev, int serBaud, int serFlags);
int lgSerialClose(int handle);
int lgSerialWriteByte(int handle, int byteVal);
int lgSerialReadByte(int handle);
int lgSerialWrite(int handle, const char *txBuf, int count);
int lgSerialRead(int handle, char *rxBuf, int count);
int lgSerialDataAvailable(int handle);

/* SPI. */
int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiClose(int handle);
int lgSpiRead(int handle, char *rxBuf, int count);
int lgSpiWrite(int handle, const char *txBuf, int count);
int lgSpiXfer(int handle, const char *txBuf, char *rxBuf, int count);

/* Threads. */
pthread_t *lgThreadStart(lgThreadFunc_t f, void *userdata);
void lgThreadStop(pthread_t *pth);

/* Utilities. */
int lguVersion(void);
int lguSbcName(char *rxBuf, int count);
int lguGetInternal(int cfgId, uint64_t *cfgVal);
int lguSetInternal(int cfgId, uint64_t cfgVal);
void lguSleep(double sleepSecs);
uint64_t lguTimestamp(void);
double lguTime(void);
const char *lguErrorText(int error);
void lguSetWorkDir(const char *dirPath);
const char *lguGetWorkDir(void);

/* Declared apart in the real header, as semi-private. */
int lgGpioSetBannedState(int handle, int gpio, int banned);
int lgNotifyOpenWithSize(int pipeSize);
int lgNotifyOpenInBand(int fd);
void lgNotifyCloseOrphans(int slot, int fd);
const char *lguGetConfigDir(void);
void lguSetConfigDir(const char *dirPath);

#ifdef __cplusplus
}
#endif

#endif
