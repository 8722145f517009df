-- Settings and users: the shared settings table with its change log, number-range log, logins,
-- employees and their rights, company data and the back office's administrative tables.

-- Settings shared by the till and the back office, one row per key path (MAINKEY) and value name
-- (NAME). Also holds the number ranges (VAL_INT = source, VAL_INT2 = next number, VAL_INT3 = maximum
-- length, VAL_CHAR = format mask), workstation registrations, device drivers, grid layouts and the
-- report templates (VAL_BLOB).
CREATE TABLE REGISTRY (
  MAINKEY    VARCHAR(250) NOT NULL,
  NAME       VARCHAR(250) NOT NULL,
  VAL_CHAR   TEXT NULL,
  VAL_DATE   DATETIME NULL,
  VAL_INT    INT NULL,
  VAL_INT2   BIGINT NULL,
  VAL_INT3   INT NULL,
  VAL_DOUBLE DOUBLE NULL,
  VAL_BLOB   LONGBLOB NULL,
  VAL_BIN    LONGBLOB NULL,
  VAL_TYP    INT NULL,
  CACHABLE   ENUM('N','Y') NOT NULL DEFAULT 'N',
  READONLY   ENUM('N','Y') NOT NULL DEFAULT 'N',
  PRIMARY KEY (MAINKEY, NAME),
  KEY IDX_REGISTRY_RANGE (MAINKEY, VAL_INT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Hash-chained change log of settings: the old value of a changed setting (rows are only appended).
CREATE TABLE REGISTRY_LOG (
  REC_ID      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  MAINKEY     VARCHAR(250) NULL,
  NAME        VARCHAR(250) NULL,
  VAL_CHAR    TEXT NULL,
  VAL_DATE    DATETIME NULL,
  VAL_INT     INT NULL,
  VAL_INT2    BIGINT NULL,
  VAL_INT3    INT NULL,
  VAL_DOUBLE  DOUBLE NULL,
  VAL_BLOB    LONGBLOB NULL,
  VAL_BIN     LONGBLOB NULL,
  VAL_TYP     INT NULL,
  CACHABLE    ENUM('N','Y') NOT NULL DEFAULT 'N',
  READONLY    ENUM('N','Y') NOT NULL DEFAULT 'N',
  INFO        VARCHAR(250) NULL,
  GEAEND      DATETIME NULL,
  GEAEND_NAME VARCHAR(100) NULL,
  HASHSUM     TEXT NULL,
  KEY IDX_REGISTRY_LOG_KEY (MAINKEY, NAME)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Hash-chained log of the document numbers handed out from the fiscally relevant number ranges.
CREATE TABLE NUMMERN_LOG (
  REC_ID        INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  QUELLE        INT NOT NULL DEFAULT 0,
  JOURNAL_ID    INT NOT NULL DEFAULT -1,
  NUMMER        VARCHAR(50) NULL,
  ANGELEGT      DATETIME NULL,
  ANGELEGT_NAME VARCHAR(100) NULL,
  HASHSUM       TEXT NULL,
  KEY IDX_NUMMERN_LOG_QUELLE (QUELLE, JOURNAL_ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Hash-chained log of logins and logouts at the tills.
CREATE TABLE LOGIN (
  REC_ID    INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  MA_ID     INT NOT NULL DEFAULT -1,
  KASSEN_ID INT NOT NULL DEFAULT 0,
  LOGIN     DATETIME NULL,
  LOGOUT    DATETIME NULL,
  STANDORT  VARCHAR(250) NULL,
  BEMERKUNG VARCHAR(250) NULL,
  MA_NAME   VARCHAR(100) NULL,
  HASHSUM   TEXT NULL,
  KEY IDX_LOGIN_MA (MA_ID),
  KEY IDX_LOGIN_KASSE (KASSEN_ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Rights of employees and groups per module: membership rows (MODUL_ID 0, SUBMODUL_ID 0), group rows
-- (USER_ID -1) and user rows (GRUPPEN_ID -1); RECHTE is the rights word.
CREATE TABLE BENUTZERRECHTE (
  REC_ID      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  GRUPPEN_ID  INT NOT NULL DEFAULT -1,
  USER_ID     INT NOT NULL DEFAULT -1,
  MODUL_ID    INT NOT NULL DEFAULT 0,
  SUBMODUL_ID INT NOT NULL DEFAULT 0,
  RECHTE      INT NOT NULL DEFAULT 0,
  KEY IDX_BENUTZERRECHTE_USER (USER_ID, MODUL_ID, SUBMODUL_ID),
  KEY IDX_BENUTZERRECHTE_GRUPPE (GRUPPEN_ID, USER_ID, MODUL_ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office change log of the rights; the till does not use it.
CREATE TABLE BENUTZERRECHTE_LOG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Employees: cashiers and managers log in with LOGIN_NAME and the MD5 digest in USER_PASSWORD
-- (32 lower-case hex digits); GUELTIG_BIS is the day from which access is denied (NULL: no limit).
CREATE TABLE MITARBEITER (
  MA_ID         INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  MA_NUMMER     VARCHAR(50) NULL,
  LOGIN_NAME    VARCHAR(100) NULL,
  ANZEIGE_NAME  VARCHAR(100) NULL,
  USER_PASSWORD VARCHAR(64) NULL,
  GUELTIG_BIS   DATETIME NULL,
  MAX_POSRABATT DOUBLE NOT NULL DEFAULT 0,
  VNAME         VARCHAR(100) NULL,
  NAME          VARCHAR(100) NULL,
  STRASSE       VARCHAR(100) NULL,
  HAUSNR        VARCHAR(20) NULL,
  ADRESSZUSATZ  VARCHAR(100) NULL,
  LAND          VARCHAR(10) NULL,
  PLZ           VARCHAR(20) NULL,
  ORT           VARCHAR(100) NULL,
  TELEFON       VARCHAR(100) NULL,
  FAX           VARCHAR(100) NULL,
  FUNK          VARCHAR(100) NULL,
  EMAIL         VARCHAR(250) NULL,
  KEY IDX_MITARBEITER_LOGIN (LOGIN_NAME)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office change log of the employees; the till does not use it.
CREATE TABLE MITARBEITER_LOG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Company data, versioned: every save adds a row, the newest row is the current company and each
-- document keeps the FIRMA row that was current when it was made (JOURNAL.FIRMA_ID).
CREATE TABLE FIRMA (
  REC_ID            INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ANREDE            VARCHAR(100) NULL,
  NAME1             VARCHAR(250) NULL,
  NAME2             VARCHAR(250) NULL,
  NAME3             VARCHAR(250) NULL,
  STRASSE           VARCHAR(250) NULL,
  HAUSNR            VARCHAR(20) NULL,
  ADRESSZUSATZ      VARCHAR(250) NULL,
  LAND              VARCHAR(10) NULL,
  PLZ               VARCHAR(20) NULL,
  ORT               VARCHAR(250) NULL,
  VORWAHL           VARCHAR(20) NULL,
  TELEFON1          VARCHAR(100) NULL,
  TELEFON2          VARCHAR(100) NULL,
  MOBILFUNK         VARCHAR(100) NULL,
  FAX               VARCHAR(100) NULL,
  EMAIL             VARCHAR(250) NULL,
  WEBSEITE          VARCHAR(250) NULL,
  SEPA_GID          VARCHAR(50) NULL,
  BANK1_BLZ         VARCHAR(20) NULL,
  BANK1_KONTONR     VARCHAR(50) NULL,
  BANK1_NAME        VARCHAR(250) NULL,
  BANK1_IBAN        VARCHAR(50) NULL,
  BANK1_SWIFT       VARCHAR(20) NULL,
  BANK2_BLZ         VARCHAR(20) NULL,
  BANK2_KONTONR     VARCHAR(50) NULL,
  BANK2_NAME        VARCHAR(250) NULL,
  BANK2_IBAN        VARCHAR(50) NULL,
  BANK2_SWIFT       VARCHAR(20) NULL,
  KOPFTEXT          TEXT NULL,
  FUSSTEXT          TEXT NULL,
  ABSENDER          VARCHAR(250) NULL,
  STEUERNUMMER      VARCHAR(50) NULL,
  UST_ID            VARCHAR(50) NULL,
  UID               VARCHAR(50) NULL,
  HRANUMMER         VARCHAR(50) NULL,
  HRBNUMMER         VARCHAR(50) NULL,
  EORI              VARCHAR(50) NULL,
  GESCHAEFTSFUEHRER VARCHAR(250) NULL,
  WID               VARCHAR(50) NULL,
  GERICHT           VARCHAR(250) NULL,
  FREITEXT1         TEXT NULL,
  FREITEXT2         TEXT NULL,
  IMAGE1            LONGBLOB NULL,
  IMAGE2            LONGBLOB NULL,
  IMAGE3            LONGBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office record locks; the till does not use them.
CREATE TABLE SATZSPERRE (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office languages of printed documents; the till does not use it.
CREATE TABLE SPRACHEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office store of encrypted entries; the till does not use it.
CREATE TABLE VERSCHLUESSELT (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office categories of the encrypted entries; the till does not use it.
CREATE TABLE VERSCHLUESSELT_KATEGORIEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office information entries; the till does not use it.
CREATE TABLE INFO (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office internal messages; the till does not use it.
CREATE TABLE NACHRICHTEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office list of external programs; the till does not use it.
CREATE TABLE EXTERNE_PROGRAMME (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office export definitions; the till does not use them.
CREATE TABLE EXPORT (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office categories of the export definitions; the till does not use it.
CREATE TABLE EXPORT_KATEGORIEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Back-office parameters of the export definitions; the till does not use it.
CREATE TABLE EXPORT_PARAMETER (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
