-- Payments: payments of documents and cash-book rows, payment and delivery methods, and the back office's accounting tables.

-- Payments of documents and the rows of the cash book. QUELLE 0 opening balance, 3/4/5 payment of an
-- invoice, credit note or purchase invoice, 13 cash takings of a Z closing, 88 secondary cash,
-- 99 manual booking (SUB_QUELLE = entry kind 0..8). STORNO 0 normal, 1 cancelled in the cash book,
-- 2 reversed (reversed row and reversing row, linked by REFERENZ_ID). KA_ID stays -1 until a Z closing
-- takes the row. SIG_AUSGEFALLEN 'Y': signed while the RKSV signature unit was in outage.
-- LFD_NUMMMER (with three M) is the running cash-book number. IDX_ZAHLUNGEN_JOURNAL_PAID gives the paid sum of a
-- document (open-items rebuild) from the index alone.
CREATE TABLE ZAHLUNGEN (
  REC_ID                  INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  QUELLE                  TINYINT NOT NULL DEFAULT 0,
  SUB_QUELLE              TINYINT NOT NULL DEFAULT 0,
  JOURNAL_ID              INT NOT NULL DEFAULT -1,
  ADDR_ID                 INT NOT NULL DEFAULT -1,
  FIBU_KTO                INT NOT NULL DEFAULT -1,
  FIBU_GEGENKTO           INT NOT NULL DEFAULT -1,
  MA_ID                   INT NOT NULL DEFAULT -1,
  KASSEN_ID               INT NOT NULL DEFAULT -1,
  KA_ID                   INT NOT NULL DEFAULT -1,
  ZAHLART                 INT NULL,
  ZAHLART_NAME            VARCHAR(100) NULL,
  ART                     VARCHAR(50) NULL,
  AUSZUG                  VARCHAR(50) NULL,
  UW_NUM                  VARCHAR(50) NULL,
  DATUM                   DATETIME NULL,
  VALUTA                  DATE NULL,
  BELEGNUM                VARCHAR(50) NULL,
  ZAHLBELEG               VARCHAR(50) NULL,
  LFD_NUMMMER             INT NULL,
  BETRAG                  DOUBLE NOT NULL DEFAULT 0,
  SKONTO_PROZ             DOUBLE NOT NULL DEFAULT 0,
  SKONTO_BETRAG           DOUBLE NOT NULL DEFAULT 0,
  GEGEBEN                 DOUBLE NOT NULL DEFAULT 0,
  MWST                    DOUBLE NOT NULL DEFAULT 0,
  WAEHRUNG                VARCHAR(5) NULL,
  PRIMANOTA               VARCHAR(50) NULL,
  TEXTSCHLUESSEL          VARCHAR(20) NULL,
  VERW_ZWECK              TEXT NULL,
  BEMERKUNG               TEXT NULL,
  GEBUCHT                 CHAR(1) NOT NULL DEFAULT 'N',
  PARTNER_NAME1           VARCHAR(100) NULL,
  PARTNER_NAME2           VARCHAR(100) NULL,
  PARTNER_KTO             VARCHAR(50) NULL,
  PARTNER_BLZ             VARCHAR(20) NULL,
  PARTNER_IBAN            VARCHAR(50) NULL,
  PARTNER_SWIFT           VARCHAR(20) NULL,
  PARTNER_SEPA_MANDAT_ID  VARCHAR(50) NULL,
  ERSTELLT_AM             DATETIME NULL,
  ERSTELLT_NAME           VARCHAR(100) NULL,
  STORNO                  TINYINT NOT NULL DEFAULT 0,
  STORNOGRUND             TEXT NULL,
  REFERENZ_ID             INT NOT NULL DEFAULT -1,
  SIG_AUSGEFALLEN         ENUM('N','Y') NOT NULL DEFAULT 'N',
  Z_ID                    INT NOT NULL DEFAULT -1,
  BEREINIGT               ENUM('N','Y') NOT NULL DEFAULT 'N',
  GV_TYP                  VARCHAR(50) NULL,
  UST_ID                  INT NOT NULL DEFAULT -1,
  KEY IDX_ZAHLUNGEN_JOURNAL (JOURNAL_ID),
  KEY IDX_ZAHLUNGEN_KASSE (KASSEN_ID, FIBU_KTO, DATUM, STORNO, BETRAG, KA_ID, QUELLE),
  KEY IDX_ZAHLUNGEN_KA (KA_ID, QUELLE),
  KEY IDX_ZAHLUNGEN_QUELLE (QUELLE, FIBU_KTO, DATUM),
  KEY IDX_ZAHLUNGEN_DATUM (DATUM),
  KEY IDX_ZAHLUNGEN_SIG (KASSEN_ID, SIG_AUSGEFALLEN),
  KEY IDX_ZAHLUNGEN_REFERENZ (REFERENZ_ID),
  KEY IDX_ZAHLUNGEN_JOURNAL_PAID (JOURNAL_ID, GEBUCHT, BETRAG, SKONTO_BETRAG)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Payment methods (REC_ID = the ZAHLART code: 1 cash, 5 cheque, 6 EC card, -6 credit card, 66 EC card
-- through the external payment program, others as the back office defines). TEXT_LANG may hold the
-- placeholders %ZDATUM% and %ZUHRZEIT%; FIBU_KONTEN is a comma-separated list of ledger accounts,
-- the first of which takes the payments.
CREATE TABLE ZAHLUNGSARTEN (
  REC_ID       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  NAME         VARCHAR(100) NULL,
  TEXT_KURZ    VARCHAR(100) NULL,
  TEXT_LANG    TEXT NULL,
  FIBU_KONTEN  VARCHAR(255) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Change log of the payment methods; back-office table, the till does not use it.
CREATE TABLE ZAHLUNGSARTEN_LOG (
  REC_ID  INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Delivery methods; rows with REC_ID above 0 are offered for delivery notes.
CREATE TABLE LIEFERARTEN (
  REC_ID     INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  NAME       VARCHAR(100) NULL,
  TEXT_LANG  TEXT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Terms of delivery; back-office table, the till does not use it.
CREATE TABLE LIEFERBEDINGUNGEN (
  REC_ID  INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Delivery times; back-office table, the till does not use it.
CREATE TABLE LIEFERZEITEN (
  REC_ID  INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Accounting table of the back office (FIBU); back-office table, the till does not use it.
CREATE TABLE FIBU_ECT (
  REC_ID  INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Export records of that accounting table; back-office table, the till does not use it.
CREATE TABLE FIBU_ECT_EXPORT (
  REC_ID  INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Ledger accounts per chart of accounts (KONTORAHMEN); KONTOART 20 marks a bank account, which the
-- cash book offers for transfers between till and bank.
CREATE TABLE FIBU_KONTEN (
  REC_ID       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  KONTORAHMEN  VARCHAR(20) NULL,
  KONTO        INT NOT NULL DEFAULT 0,
  KONTONAME    VARCHAR(100) NULL,
  KONTOART     INT NOT NULL DEFAULT 0,
  KEY IDX_FIBU_KONTEN_ART (KONTORAHMEN, KONTOART, KONTO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
