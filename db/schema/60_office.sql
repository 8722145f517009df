-- Office: calls, tasks, mail, calendar, projects, correspondence, tickets, contracts, maintenance,
-- time recording, and the extra data of documents.

-- Telephone calls; back-office table, the till does not use it.
CREATE TABLE ANRUFE (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Categories of telephone calls; back-office table, the till does not use it.
CREATE TABLE ANRUFE_KATEGORIEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tasks; back-office table, the till does not use it.
CREATE TABLE AUFGABEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Change log of tasks; back-office table, the till does not use it.
CREATE TABLE AUFGABEN_LOG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- E-mail messages; back-office table, the till does not use it.
CREATE TABLE MAIL (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Recipients and senders of e-mail messages; back-office table, the till does not use it.
CREATE TABLE MAIL_ADRESSEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Attachments of e-mail messages; back-office table, the till does not use it.
CREATE TABLE MAIL_ANHANG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- E-mail accounts; back-office table, the till does not use it.
CREATE TABLE MAIL_KONTEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- E-mail folders; back-office table, the till does not use it.
CREATE TABLE MAIL_ORDNER (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- E-mail filter rules; back-office table, the till does not use it.
CREATE TABLE MAIL_REGELN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Calendar reminders; back-office table, the till does not use it.
CREATE TABLE PIM_ALARM (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Calendar tasks; back-office table, the till does not use it.
CREATE TABLE PIM_AUFGABEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Calendar appointments; back-office table, the till does not use it.
CREATE TABLE PIM_TERMINE (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Projects; back-office table, the till does not use it.
CREATE TABLE PROJEKTE (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Change log of projects; back-office table, the till does not use it.
CREATE TABLE PROJEKTE_LOG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Correspondence; back-office table, the till does not use it.
CREATE TABLE SCHRIFTVERKEHR (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Addressees of correspondence; back-office table, the till does not use it.
CREATE TABLE SCHRIFTVERKEHR_ADR (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Support tickets; back-office table, the till does not use it.
CREATE TABLE TICKET (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- States of support tickets; back-office table, the till does not use it.
CREATE TABLE TICKET_STATUS (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Categories of support tickets; back-office table, the till does not use it.
CREATE TABLE TICKET_KATEGORIEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- History of support tickets; back-office table, the till does not use it.
CREATE TABLE TICKET_VERLAUF (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Contracts (headers); back-office table, the till does not use it.
CREATE TABLE VERTRAG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Lines of contracts; back-office table, the till does not use it.
CREATE TABLE VERTRAGPOS (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Maintenance orders; back-office table, the till does not use it.
CREATE TABLE WARTUNG (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Time recorded on tasks; back-office table, the till does not use it.
CREATE TABLE ZEITEN_AUFGABEN (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Working time of employees; back-office table, the till does not use it.
CREATE TABLE ZEITEN_MITARBEITER (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Time recorded on projects; back-office table, the till does not use it.
CREATE TABLE ZEITEN_PROJEKT (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Clock-in and clock-out stamps; back-office table, the till does not use it.
CREATE TABLE ZEITEN_STEMPEL (
  REC_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Extra data of a document: the names and addresses of the user, the sales agent and the contact
-- person as they were when the document was made (FREMD_ID = the document, FREMD_QUELLE = its source).
-- The till appends rows with a positional INSERT of all 40 values, so the column order below is part
-- of the format: no column may be added, removed or moved. The texts are copies of other tables'
-- columns and are kept wide so that a copy never fails.
CREATE TABLE ZUSATZDATEN (
  FREMD_ID INT NOT NULL DEFAULT -1,
  FREMD_QUELLE INT NOT NULL DEFAULT -1,
  MA_NAME VARCHAR(250) NULL DEFAULT NULL,
  MA_NUMMER VARCHAR(250) NULL DEFAULT NULL,
  MA_STRASSE VARCHAR(250) NULL DEFAULT NULL,
  MA_HAUSNR VARCHAR(250) NULL DEFAULT NULL,
  MA_ADRESSZUSATZ VARCHAR(250) NULL DEFAULT NULL,
  MA_LAND VARCHAR(250) NULL DEFAULT NULL,
  MA_PLZ VARCHAR(250) NULL DEFAULT NULL,
  MA_ORT VARCHAR(250) NULL DEFAULT NULL,
  MA_TELEFON VARCHAR(250) NULL DEFAULT NULL,
  MA_FAX VARCHAR(250) NULL DEFAULT NULL,
  MA_FUNK VARCHAR(250) NULL DEFAULT NULL,
  MA_EMAIL VARCHAR(250) NULL DEFAULT NULL,
  VERTR_NAME VARCHAR(250) NULL DEFAULT NULL,
  VERTR_NUMMER VARCHAR(250) NULL DEFAULT NULL,
  VERTR_STRASSE VARCHAR(250) NULL DEFAULT NULL,
  VERTR_HAUSNR VARCHAR(250) NULL DEFAULT NULL,
  VERTR_ADRESSZUSATZ VARCHAR(250) NULL DEFAULT NULL,
  VERTR_LAND VARCHAR(250) NULL DEFAULT NULL,
  VERTR_PLZ VARCHAR(250) NULL DEFAULT NULL,
  VERTR_ORT VARCHAR(250) NULL DEFAULT NULL,
  VERTR_TELEFON VARCHAR(250) NULL DEFAULT NULL,
  VERTR_FAX VARCHAR(250) NULL DEFAULT NULL,
  VERTR_FUNK VARCHAR(250) NULL DEFAULT NULL,
  VERTR_EMAIL VARCHAR(250) NULL DEFAULT NULL,
  ZUSATZ_FLAG ENUM('N','Y') NOT NULL DEFAULT 'N',
  ASP_NAME VARCHAR(250) NULL DEFAULT NULL,
  ASP_STRASSE VARCHAR(250) NULL DEFAULT NULL,
  ASP_HAUSNR VARCHAR(250) NULL DEFAULT NULL,
  ASP_ADRESSZUSATZ VARCHAR(250) NULL DEFAULT NULL,
  ASP_LAND VARCHAR(250) NULL DEFAULT NULL,
  ASP_PLZ VARCHAR(250) NULL DEFAULT NULL,
  ASP_ORT VARCHAR(250) NULL DEFAULT NULL,
  ASP_FUNKTION VARCHAR(250) NULL DEFAULT NULL,
  ASP_TELEFON VARCHAR(250) NULL DEFAULT NULL,
  ASP_TELEFAX VARCHAR(250) NULL DEFAULT NULL,
  ASP_MOBILFUNK VARCHAR(250) NULL DEFAULT NULL,
  ASP_EMAIL VARCHAR(250) NULL DEFAULT NULL,
  ASP_EMAIL2 VARCHAR(250) NULL DEFAULT NULL,
  KEY IDX_ZUSATZDATEN_FREMD (FREMD_QUELLE, FREMD_ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
