-- Purchase and production: purchase orders and goods receipts, demand, production orders,
-- and received electronic invoices (EN 16931).

-- Purchase orders (headers). The till reads a purchase order's VAT rates and gross flag only for the
-- used-part exchange tax of source 6 or 16.
CREATE TABLE EKBESTELL (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  BRUTTO_FLAG ENUM('N','Y') NOT NULL DEFAULT 'N',
  MWST_0 DOUBLE NOT NULL DEFAULT 0,
  MWST_1 DOUBLE NOT NULL DEFAULT 0,
  MWST_2 DOUBLE NOT NULL DEFAULT 0,
  MWST_3 DOUBLE NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Open items of purchase orders; back-office table, the till does not use it.
CREATE TABLE EKBESTELL_OP (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lines of purchase orders, read for the used-part exchange tax of source 6 or 16.
CREATE TABLE EKBESTELL_POS (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  EKBESTELL_ID INT NOT NULL DEFAULT -1,
  ARTIKELTYP CHAR(1) NOT NULL DEFAULT 'N',
  STEUER_CODE INT NOT NULL DEFAULT 0,
  GPREIS DOUBLE NOT NULL DEFAULT 0,
  ALTTEIL_FLAG ENUM('N','Y') NOT NULL DEFAULT 'N',
  ALTTEIL_PROZ DOUBLE NOT NULL DEFAULT 0,
  KEY IDX_EKBESTELL_POS_EKBESTELL_ID (EKBESTELL_ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Notes on purchase orders; back-office table, the till does not use it.
CREATE TABLE EKBESTELL_INFO (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Goods receipts (headers); back-office table, the till does not use it.
CREATE TABLE EKEINGANG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lines of goods receipts; back-office table, the till does not use it.
CREATE TABLE EKEINGANG_POS (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Serial numbers of goods-receipt lines; back-office table, the till does not use it.
CREATE TABLE EKEINGANG_POS_SERNUM (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Purchase demand; back-office table, the till does not use it.
CREATE TABLE BEDARF (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Production orders; back-office table, the till does not use it.
CREATE TABLE PRODUKTION (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Picking lists of production orders; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_KOMM (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lines of production picking lists; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_KOMM_POS (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lines of production orders; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_POS (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Serial numbers of production lines; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_POS_SERNUM (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Standard times of production steps; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_VORGABEZEITEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Recorded production times; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_ZEITEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Finished production quantities; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_FERTIG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Bills of material of production orders; back-office table, the till does not use it.
CREATE TABLE PRODUKTION_STUECKLISTE (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Code lists of the EN 16931 electronic invoice; back-office table, the till does not use it.
CREATE TABLE EN16931 (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Received electronic invoices (headers); back-office table, the till does not use it.
CREATE TABLE ERECHNUNG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Parties of received electronic invoices; back-office table, the till does not use it.
CREATE TABLE ERECHNUNG_ADRESSEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Attachments of received electronic invoices; back-office table, the till does not use it.
CREATE TABLE ERECHNUNG_ANLAGEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Notes on received electronic invoices; back-office table, the till does not use it.
CREATE TABLE ERECHNUNG_INFO (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lines of received electronic invoices; back-office table, the till does not use it.
CREATE TABLE ERECHNUNG_POS (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Corrections of electronic-invoice lines; back-office table, the till does not use it.
CREATE TABLE ERECHNUNG_POS_KORREKTUREN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Texts of received electronic invoices; back-office table, the till does not use it.
CREATE TABLE ERECHNUNG_TEXTE (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
