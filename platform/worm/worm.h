#ifndef KIVO_WORM_H
#define KIVO_WORM_H
/* The software TSE of kivotill: a technical security element in a folder, behind a C interface.
 *
 * A TSE is addressed like a drive: the path "D:" (a letter, optionally followed by ":" and a path separator) maps
 * to the folder $KIVO_TSE_ROOT/D, or to the folder a line "D=/some/folder" of the file $KIVO_TSE_MAP names. When
 * the folder does not exist there is no TSE (worm_init answers WORM_ERROR_IO). An empty folder becomes a new TSE
 * in its factory state: a fresh key pair on brainpoolP384r1, a self-signed certificate, not initialised.
 *
 * The TSE keeps its state in that folder across restarts (state, PIN and PUK hashes with their retry counters,
 * registered clients, counters, open transactions, time and self test). The self test and the time are lost on a
 * power cycle (worm_dev_powerCycle). Every start, update and finish of a transaction writes a signed transaction
 * log message, and set-up, client registration and deregistration and every time update a signed system log
 * message, in the ASN.1 layout of BSI TR-03151 (ecdsa-plain-SHA384), with one signature counter, under the file
 * names TR-03153 gives them; the TAR exports hold those messages, the certificate and an info file. Self tests,
 * logins, PIN changes and the other maintenance calls sign nothing.
 *
 * A call that signs stores its state and its log messages so that a kill or a power loss at any point leaves them
 * agreeing: the next call on the TSE publishes a message the stored state counts and drops one it does not (its
 * counter is used again), so the counters in the log have no gap and every answer given is in the log. A call
 * makes its change durable with one synced append to the folder's journal before it answers; the state file and
 * the log files follow from it.
 *
 * Client ids are TR-03151 PrintableStrings of 1 to 30 characters (letters, digits, space and ' ( ) + , - . : = ?;
 * "/" is refused since the file names carry the id). Set-up and registration refuse any other id
 * (WORM_ERROR_INVALID_PARAMETER); a transaction under an id that is not registered answers
 * WORM_ERROR_CLIENT_NOT_REGISTERED. The self test takes any id.
 *
 * It is uncertified development firmware: fit for development, demonstrations and tests, not for a shop.
 *
 * Every function that returns an int answers 0 for success or one of the codes below. Not thread-safe: one thread
 * uses one context at a time. */

#include <stdint.h>

#if defined(KIVO_WORM_BUILD)
#define WORMAPI __attribute__((visibility("default")))
#else
#define WORMAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WormContext WormContext;
typedef struct WormInfoObject WormInfoObject;
typedef struct WormTransactionResponseObject WormTransactionResponseObject;

typedef enum WormUserId { WORM_USER_UNAUTHENTICATED = 0, WORM_USER_ADMIN = 1, WORM_USER_TIME_ADMIN = 2 } WormUserId;

enum WormError {
    WORM_ERROR_NOERROR = 0,
    WORM_ERROR_INVALID_PARAMETER = 1,
    WORM_ERROR_IO = 3,
    WORM_ERROR_OUT_OF_MEMORY = 5,
    WORM_ERROR_NOT_INITIALIZED = 9,
    WORM_ERROR_EXPORT_FAILED = 10,
    WORM_ERROR_TSE_UNSPECIFIED = 4097,
    WORM_ERROR_TIME_NOT_SET = 4098,
    WORM_ERROR_NO_TRANSACTION = 4100,
    WORM_ERROR_INVALID_PARAMETER_TSE = 4103,
    WORM_ERROR_TRANSACTION_NOT_STARTED = 4104,
    WORM_ERROR_MAX_PARALLEL_TRANSACTIONS = 4105,
    WORM_ERROR_CERTIFICATE_EXPIRED = 4106,
    WORM_ERROR_NO_LAST_TRANSACTION = 4108,
    WORM_ERROR_CMD_NOT_ALLOWED = 4109,
    WORM_ERROR_SIGNATURES_EXCEEDED = 4110,
    WORM_ERROR_NOT_AUTHORIZED = 4111,
    WORM_ERROR_MAX_REGISTERED_CLIENTS = 4112,
    WORM_ERROR_CLIENT_NOT_REGISTERED = 4113,
    WORM_ERROR_CLIENT_HAS_UNFINISHED_TRANSACTIONS = 4115,
    WORM_ERROR_TSE_HAS_UNFINISHED_TRANSACTIONS = 4116,
    WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST = 4180,
    WORM_ERROR_WRONG_STATE_NEEDS_SELF_TEST_PASSED = 4181,
    WORM_ERROR_TSE_ALREADY_INITIALIZED = 4349,
    WORM_ERROR_TSE_DECOMMISSIONED = 4350,
    WORM_ERROR_TSE_NOT_INITIALIZED = 4351,
    WORM_ERROR_AUTHENTICATION_FAILED = 4352,
    WORM_ERROR_AUTHENTICATION_PIN_BLOCKED = 4609,
    WORM_ERROR_AUTHENTICATION_USER_NOT_LOGGED_IN = 4610,
    WORM_ERROR_EXPORT_NONE_IN_PROGRESS = 8193,
    WORM_ERROR_EXPORT_NO_MATCHING_ENTRIES = 8195,
    WORM_ERROR_SIGNATURE_CREATION = 65280
};

/* The registered clients: a count and up to 17 ids of at most 30 characters, each zero-terminated (531 bytes). */
#define WORM_CLIENT_ID_SLOT 31
#define WORM_CLIENT_ID_SLOTS 17
typedef struct __attribute__((packed)) WormRegisteredClients
{
    uint32_t amount; /* little-endian on every platform this library runs on */
    char clientIds[WORM_CLIENT_ID_SLOTS][WORM_CLIENT_ID_SLOT];
} WormRegisteredClients;

/* Receives the export in chunks; answering non-zero stops the export (WORM_ERROR_EXPORT_FAILED). */
typedef int (*WormExportTarCallback)(const unsigned char *chunk, unsigned int chunkLength, void *callbackData);

/* ---- library ---- */
WORMAPI const char *worm_getVersion(void);
WORMAPI const char *worm_signatureAlgorithm(void);
WORMAPI const char *worm_logTimeFormat(void);

/* ---- context ---- */
WORMAPI int worm_init(WormContext **context, const char *mountPoint);
WORMAPI int worm_cleanup(WormContext *context);

/* ---- info ---- */
WORMAPI WormInfoObject *worm_info_new(WormContext *context);
WORMAPI void worm_info_free(WormInfoObject *info);
WORMAPI int worm_info_read(WormInfoObject *info);
WORMAPI uint32_t worm_info_capacity(const WormInfoObject *info);
WORMAPI uint32_t worm_info_size(const WormInfoObject *info);
WORMAPI uint32_t worm_info_createdSignatures(const WormInfoObject *info);
WORMAPI uint32_t worm_info_maxSignatures(const WormInfoObject *info);
WORMAPI uint32_t worm_info_remainingSignatures(const WormInfoObject *info);
WORMAPI uint32_t worm_info_registeredClients(const WormInfoObject *info);
WORMAPI uint32_t worm_info_maxRegisteredClients(const WormInfoObject *info);
WORMAPI uint32_t worm_info_startedTransactions(const WormInfoObject *info);
WORMAPI uint32_t worm_info_maxStartedTransactions(const WormInfoObject *info);
WORMAPI uint32_t worm_info_maxTimeSynchronizationDelay(const WormInfoObject *info);
WORMAPI uint32_t worm_info_maxUpdateDelay(const WormInfoObject *info);
WORMAPI uint32_t worm_info_timeUntilNextSelfTest(const WormInfoObject *info);
WORMAPI uint64_t worm_info_tarExportSize(const WormInfoObject *info);
WORMAPI uint64_t worm_info_tarExportSizeInSectors(const WormInfoObject *info);
WORMAPI int worm_info_hasValidTime(const WormInfoObject *info);
WORMAPI int worm_info_hasPassedSelfTest(const WormInfoObject *info);
WORMAPI int worm_info_isCtssInterfaceActive(const WormInfoObject *info);
WORMAPI int worm_info_isExportEnabledIfCspTestFails(const WormInfoObject *info);
WORMAPI int worm_info_isDataImportInProgress(const WormInfoObject *info);
WORMAPI int worm_info_isDevelopmentFirmware(const WormInfoObject *info);
WORMAPI int worm_info_hasChangedPuk(const WormInfoObject *info);
WORMAPI int worm_info_hasChangedAdminPin(const WormInfoObject *info);
WORMAPI int worm_info_hasChangedTimeAdminPin(const WormInfoObject *info);
/* the initialisation states worm_info_initializationState answers */
enum WormInitializationState { WORM_INIT_UNINITIALIZED = 0, WORM_INIT_INITIALIZED = 1, WORM_INIT_DECOMMISSIONED = 2 };
WORMAPI int worm_info_initializationState(const WormInfoObject *info);
WORMAPI void worm_info_tseSerialNumber(const WormInfoObject *info, const unsigned char **serialNumber,
                                       int *serialNumberLength);
WORMAPI void worm_info_tsePublicKey(const WormInfoObject *info, const unsigned char **publicKey, int *publicKeyLength);
WORMAPI const char *worm_info_tseDescription(const WormInfoObject *info);
WORMAPI const char *worm_info_formFactor(const WormInfoObject *info);
WORMAPI void worm_info_customizationIdentifier(const WormInfoObject *info, const unsigned char **id, int *idLength);
/* version v: major = v >> 16, minor = bits 8 to 15, patch = bits 0 to 7 */
WORMAPI uint32_t worm_info_hardwareVersion(const WormInfoObject *info);
WORMAPI uint32_t worm_info_softwareVersion(const WormInfoObject *info);
/* seconds since 1970-01-01 00:00 UTC */
WORMAPI int64_t worm_info_certificateExpirationDate(const WormInfoObject *info);

/* ---- users ---- */
WORMAPI int worm_user_login(WormContext *context, WormUserId id, const char *pin, int pinLength, int *remainingRetries);
WORMAPI int worm_user_logout(WormContext *context, WormUserId id);

/* ---- set-up and maintenance ---- */
WORMAPI int worm_tse_setup(WormContext *context, const char *credentialSeed, int credentialSeedLength,
                           const char *adminPuk, int adminPukLength, const char *adminPin, int adminPinLength,
                           const char *timeAdminPin, int timeAdminPinLength, const char *clientId);
WORMAPI int worm_tse_registerClient(WormContext *context, const char *clientId);
WORMAPI int worm_tse_deregisterClient(WormContext *context, const char *clientId);
WORMAPI int worm_tse_listRegisteredClients(WormContext *context, int toSkip, WormRegisteredClients *clients);
WORMAPI int worm_tse_runSelfTest(WormContext *context, const char *clientId);
/* the TSE's time: seconds since 1970-01-01 00:00 UTC */
WORMAPI int worm_tse_updateTime(WormContext *context, uint64_t timestamp);
WORMAPI int worm_tse_ctss_enable(WormContext *context);
WORMAPI int worm_tse_ctss_disable(WormContext *context);
WORMAPI int worm_tse_decommission(WormContext *context);
WORMAPI int worm_tse_factoryReset(WormContext *context);
WORMAPI int worm_tse_initialize(WormContext *context);
WORMAPI int worm_tse_enableExportIfCspTestFails(WormContext *context);
WORMAPI int worm_tse_disableExportIfCspTestFails(WormContext *context);

/* ---- transactions ---- */
WORMAPI WormTransactionResponseObject *worm_transaction_response_new(WormContext *context);
WORMAPI void worm_transaction_response_free(WormTransactionResponseObject *response);
WORMAPI uint64_t worm_transaction_response_logTime(const WormTransactionResponseObject *response);
WORMAPI void worm_transaction_response_serialNumber(const WormTransactionResponseObject *response,
                                                    const unsigned char **serialNumber, int *serialNumberLength);
WORMAPI uint64_t worm_transaction_response_signatureCounter(const WormTransactionResponseObject *response);
WORMAPI void worm_transaction_response_signature(const WormTransactionResponseObject *response,
                                                 const unsigned char **signature, int *signatureLength);
WORMAPI uint64_t worm_transaction_response_transactionNumber(const WormTransactionResponseObject *response);

WORMAPI int worm_transaction_start(WormContext *context, const char *clientId, const unsigned char *processData,
                                   uint64_t processDataLength, const char *processType,
                                   WormTransactionResponseObject *response);
WORMAPI int worm_transaction_update(WormContext *context, const char *clientId, uint64_t transactionNumber,
                                    const unsigned char *processData, uint64_t processDataLength,
                                    const char *processType, WormTransactionResponseObject *response);
WORMAPI int worm_transaction_finish(WormContext *context, const char *clientId, uint64_t transactionNumber,
                                    const unsigned char *processData, uint64_t processDataLength,
                                    const char *processType, WormTransactionResponseObject *response);
WORMAPI int worm_transaction_lastResponse(WormContext *context, const char *clientId,
                                          WormTransactionResponseObject *response);
/* The numbers of the transactions that a client has started and not yet finished, lowest first (TR-03151
 * getStartedTransactions). Skips the first toSkip of them, copies at most transactionNumbersLength numbers into
 * transactionNumbers and stores how many it copied in *storedTransactionNumbersLength; a client has at most
 * worm_info_maxStartedTransactions open. clientId NULL or "" lists those of every client. Needs an initialised
 * TSE; a client id that is not registered answers WORM_ERROR_CLIENT_NOT_REGISTERED. */
WORMAPI int worm_transaction_listStartedTransactions(WormContext *context, const char *clientId, int toSkip,
                                                     uint64_t *transactionNumbers, int transactionNumbersLength,
                                                     int *storedTransactionNumbersLength);

/* ---- certificate and export ---- */
/* With certificate NULL answers the size of the PEM text; else copies it when *certificateLength is large enough. */
WORMAPI int worm_getLogMessageCertificate(WormContext *context, unsigned char *certificate,
                                          uint32_t *certificateLength);
WORMAPI int worm_export_tar(WormContext *context, WormExportTarCallback callback, void *callbackData);
WORMAPI int worm_export_tar_filtered_transaction(WormContext *context, uint64_t transactionNumberStart,
                                                 uint64_t transactionNumberEnd, const char *clientId,
                                                 WormExportTarCallback callback, void *callbackData);
WORMAPI int worm_export_tar_filtered_time(WormContext *context, uint64_t startDate, uint64_t endDate,
                                          const char *clientId, WormExportTarCallback callback, void *callbackData);

/* ---- flash health (a software TSE has no flash; the values are those of a new device) ---- */
WORMAPI int worm_flash_health_summary(WormContext *context, uint32_t *uncorrectableEccErrors,
                                      uint8_t *percentageRemainingSpareBlocks, uint8_t *percentageRemainingEraseCounts,
                                      uint8_t *percentageRemainingTenYearsDataRetention);
WORMAPI int worm_flash_health_needs_replacement(uint32_t uncorrectableEccErrors, uint8_t percentageRemainingSpareBlocks,
                                                uint8_t percentageRemainingEraseCounts);

/* ---- development hooks (this firmware only; mountPoint as for worm_init) ---- */
/* Makes `function` (a worm_ name) answer `code` the next `count` times (0: until cleared); code 0 clears it. */
WORMAPI int worm_dev_injectError(const char *mountPoint, const char *function, int code, int count);
/* The calling process kills itself (SIGKILL) at the step-th durable file step from now on (a file created,
 * written, synced, renamed, a folder synced), to test what a kill inside a call leaves; 0 disarms. This process
 * only: no mount point. */
WORMAPI int worm_dev_killAtStep(int step);
/* A power cycle: the self test and the time are lost, and so may be what was written without a sync: the next
 * opening takes the journal's records as written before a power loss and writes their log files again. */
WORMAPI int worm_dev_powerCycle(const char *mountPoint);
/* The journal records after which a call first makes the state file its checkpoint (default 128); this process
 * only. */
WORMAPI int worm_dev_setCheckpointRecords(int records);
/* Moves the certificate's expiry (seconds since 1970, UTC). */
WORMAPI int worm_dev_setCertificateExpiration(const char *mountPoint, int64_t expiration);
/* Sets the number of signatures left. */
WORMAPI int worm_dev_setRemainingSignatures(const char *mountPoint, uint32_t remaining);

#ifdef __cplusplus
}
#endif

#endif
