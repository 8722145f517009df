-- Demo tenant "KIVO Demo GmbH": company data, the till location, countries and postcodes.

-- Company data (versioned: the newest row is the current company; receipts keep the row they were made with).
INSERT INTO FIRMA (REC_ID, ANREDE, NAME1, NAME2, NAME3, STRASSE, HAUSNR, ADRESSZUSATZ, LAND, PLZ, ORT, VORWAHL,
  TELEFON1, TELEFON2, MOBILFUNK, FAX, EMAIL, WEBSEITE, SEPA_GID,
  BANK1_BLZ, BANK1_KONTONR, BANK1_NAME, BANK1_IBAN, BANK1_SWIFT,
  KOPFTEXT, FUSSTEXT, ABSENDER, STEUERNUMMER, UST_ID, HRBNUMMER, GESCHAEFTSFUEHRER, GERICHT)
VALUES (1, 'Firma', 'KIVO Demo GmbH', 'Lebensmittel, Getränke und Bürobedarf', NULL, 'Hauptstraße', '12', NULL,
  'DE', '10115', 'Berlin', '030', '030 1234567-0', NULL, NULL, '030 1234567-99', 'info@kivo-demo.example',
  'www.kivo-demo.example', NULL,
  '37040044', '0532013000', 'Commerzbank', 'DE89370400440532013000', 'COBADEFFXXX',
  'KIVO Demo GmbH - Hauptstraße 12 - 10115 Berlin', 'Vielen Dank für Ihren Einkauf!',
  'KIVO Demo GmbH, Hauptstraße 12, 10115 Berlin', '27/123/45678', 'DE123456789', 'HRB 123456 B',
  'Klaus Becker', 'Amtsgericht Charlottenburg');

-- The location of the demo till (KASSE1 points at it with KASSENSTANDORT 1).
INSERT INTO KASSE_STANDORT (REC_ID, NAME, STRASSE, PLZ, ORT, LAND, USTID) VALUES
  (1, 'Filiale Berlin-Mitte', 'Hauptstraße 12', '10115', 'Berlin', 'DE', 'DE123456789');

-- Countries with their VAT rates of codes 1 to 3 (0: the tenant's own rate applies). More than nine rows,
-- so the start of work never replaces them from a country script.
INSERT INTO LAND (ID, NAME, NAME2, ISO_CODE_3, POST_CODE, ADRESS_FORMAT, MWST_1, MWST_2, MWST_3) VALUES
  ('DE', 'Deutschland', 'Germany', 'DEU', 'D', 0, 19, 7, 0),
  ('AT', 'Österreich', 'Austria', 'AUT', 'A', 0, 20, 10, 13),
  ('CH', 'Schweiz', 'Switzerland', 'CHE', 'CH', 0, 8.1, 2.6, 3.8),
  ('LI', 'Liechtenstein', 'Liechtenstein', 'LIE', 'FL', 0, 8.1, 2.6, 3.8),
  ('FR', 'Frankreich', 'France', 'FRA', 'F', 0, 20, 5.5, 10),
  ('NL', 'Niederlande', 'Netherlands', 'NLD', 'NL', 0, 21, 9, 0),
  ('BE', 'Belgien', 'Belgium', 'BEL', 'B', 0, 21, 6, 12),
  ('LU', 'Luxemburg', 'Luxembourg', 'LUX', 'L', 0, 17, 8, 14),
  ('DK', 'Dänemark', 'Denmark', 'DNK', 'DK', 0, 25, 0, 0),
  ('PL', 'Polen', 'Poland', 'POL', 'PL', 0, 23, 8, 5),
  ('CZ', 'Tschechien', 'Czechia', 'CZE', 'CZ', 0, 21, 12, 0),
  ('IT', 'Italien', 'Italy', 'ITA', 'I', 0, 22, 10, 4);

-- Postcodes for the address dialog's town lookup; 14532 has two towns on purpose (the lookup then asks).
INSERT INTO PLZ (LAND, PLZ, NAME, VORWAHL, BUNDESLAND) VALUES
  ('DE', '10115', 'Berlin', '030', 'Berlin'),
  ('DE', '10117', 'Berlin', '030', 'Berlin'),
  ('DE', '14532', 'Kleinmachnow', '033203', 'Brandenburg'),
  ('DE', '14532', 'Stahnsdorf', '03329', 'Brandenburg'),
  ('DE', '20095', 'Hamburg', '040', 'Hamburg'),
  ('DE', '28195', 'Bremen', '0421', 'Bremen'),
  ('DE', '30159', 'Hannover', '0511', 'Niedersachsen'),
  ('DE', '50667', 'Köln', '0221', 'Nordrhein-Westfalen'),
  ('DE', '60311', 'Frankfurt am Main', '069', 'Hessen'),
  ('DE', '70173', 'Stuttgart', '0711', 'Baden-Württemberg'),
  ('DE', '80331', 'München', '089', 'Bayern'),
  ('DE', '90402', 'Nürnberg', '0911', 'Bayern'),
  ('DE', '01067', 'Dresden', '0351', 'Sachsen'),
  ('DE', '04109', 'Leipzig', '0341', 'Sachsen'),
  ('AT', '1010', 'Wien', '01', 'Wien'),
  ('AT', '5020', 'Salzburg', '0662', 'Salzburg'),
  ('AT', '6020', 'Innsbruck', '0512', 'Tirol');
