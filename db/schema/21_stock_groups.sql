-- Stock groups: trade groups, manufacturers, quantity units, discount groups, stores and stock-taking, vehicles and binary attachments

-- Trade groups as a tree (TOP_ID -1 for a top group) with their default revenue (DEF_EKTO) and
-- expense (DEF_AKTO) accounts, the VAT code of free trade-group lines and the pad page order.
CREATE TABLE WARENGRUPPEN (
  ID          INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  TOP_ID      INT NOT NULL DEFAULT -1,
  NAME        VARCHAR(150) NULL DEFAULT NULL,
  DEF_EKTO    INT NULL DEFAULT -1,
  DEF_AKTO    INT NULL DEFAULT -1,
  STEUER_CODE TINYINT NULL DEFAULT 2,
  SORT        INT NOT NULL DEFAULT 0,
  KEY IDX_WARENGRUPPEN_TOP (TOP_ID, NAME),
  KEY IDX_WARENGRUPPEN_SORT (SORT, NAME)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Change log of the trade groups; back-office table, the till does not use it.
CREATE TABLE WARENGRUPPEN_LOG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Manufacturers, offered in the article dialog (those of shop 1).
CREATE TABLE HERSTELLER (
  HERSTELLER_ID    INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  HERSTELLER_NAME  VARCHAR(250) NULL DEFAULT NULL,
  SHOP_ID          INT NOT NULL DEFAULT 1,
  KEY IDX_HERSTELLER_SHOP (SHOP_ID, HERSTELLER_NAME)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Further manufacturer data (web shop); back-office table, the till does not use it.
CREATE TABLE HERSTELLER_INFO (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Quantity units with their name on receipts and their UN/ECE code (for example "H87").
CREATE TABLE MENGENEINHEIT (
  REC_ID       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  BEZEICHNUNG  VARCHAR(10) NULL DEFAULT NULL,
  ME_CODE      VARCHAR(5) NULL DEFAULT NULL,
  KEY IDX_MENGENEINHEIT_BEZEICHNUNG (BEZEICHNUNG)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Discount groups: RABGRP_TYP 5 article groups used at price level 0, further types per selling
-- price level (LIEF_RABGRP = the level 1..4); RABATT1..3 are applied one after the other.
CREATE TABLE RABATTGRUPPEN (
  RABGRP_ID     VARCHAR(20) NOT NULL DEFAULT '-',
  RABGRP_TYP    TINYINT NOT NULL DEFAULT 5,
  LIEF_RABGRP   INT NOT NULL DEFAULT 0,
  BESCHREIBUNG  VARCHAR(250) NULL DEFAULT NULL,
  RABATT1       DOUBLE NOT NULL DEFAULT 0,
  RABATT2       DOUBLE NOT NULL DEFAULT 0,
  RABATT3       DOUBLE NOT NULL DEFAULT 0,
  PRIMARY KEY (RABGRP_TYP, RABGRP_ID, LIEF_RABGRP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Discount matrix of customer and article groups; back-office table, the till does not use it.
CREATE TABLE RABMATRIX (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stores (warehouses); back-office table, the till does not use it.
CREATE TABLE LAGER (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock per store and article; back-office table, the till does not use it.
CREATE TABLE LAGER_MENGEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock-taking runs; back-office table, the till does not use it.
CREATE TABLE INVENTUR (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Customers' vehicles, printed on delivery notes (by ADDR_ID and KFZ_ID of the note).
CREATE TABLE KFZ (
  KFZ_ID           INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ADDR_ID          INT NOT NULL DEFAULT -1,
  POL_KENNZ        VARCHAR(20) NULL DEFAULT NULL,
  FGST_NUM         VARCHAR(50) NULL DEFAULT NULL,
  KFZ_TYP          VARCHAR(100) NULL DEFAULT NULL,
  KFZ_AUSFUEHRUNG  VARCHAR(100) NULL DEFAULT NULL,
  KFZ_SCHL_1       VARCHAR(20) NULL DEFAULT NULL,
  KFZ_SCHL_2       VARCHAR(20) NULL DEFAULT NULL,
  KFZ_SCHL_3       VARCHAR(20) NULL DEFAULT NULL,
  KEY IDX_KFZ_ADDR (ADDR_ID, KFZ_ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Confirmations of arrival for deliveries within the EU; back-office table, the till does not use it.
CREATE TABLE GELANGEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Binary attachments (pictures, documents); back-office table, the till does not use it.
CREATE TABLE BINAERDATEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Categories of binary attachments; back-office table, the till does not use it.
CREATE TABLE BINAER_KATEGORIE (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Types of binary attachments; back-office table, the till does not use it.
CREATE TABLE BINAER_TYPEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
