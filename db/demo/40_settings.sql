-- Demo settings: VAT rates, currency, gross rounding, the fiscal country, the number ranges, the settings of
-- till 1 whose defaults do not suit a demo, payment kinds, delivery methods and the bank account of the cash book.
-- REGISTRY value types (VAL_TYP): 1 text (VAL_CHAR), 3 integer or Boolean (VAL_INT), 4 floating point (VAL_DOUBLE).

-- VAT rates of codes 0..3 and the default code (2).
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_DOUBLE, VAL_TYP) VALUES
  ('MAIN\\MWST', '0', NULL, NULL, 0, 4),
  ('MAIN\\MWST', '1', NULL, NULL, 19, 4),
  ('MAIN\\MWST', '2', NULL, NULL, 7, 4),
  ('MAIN\\MWST', '3', NULL, NULL, 0, 4),
  ('MAIN\\MWST', 'DEFAULT', NULL, 2, NULL, 3);

-- Anchor currency, gross rounding step (1 cent) and the chart of accounts' bank account offered by the cash
-- book. (The fiscal country is a value of each machine, not of the tenant.)
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_DOUBLE, VAL_TYP) VALUES
  ('MAIN', 'LEITWAEHRUNG', '€', NULL, NULL, 1),
  ('MAIN\\BELEGE', 'BRUTTO_RUNDUNG_WERT', NULL, 1, NULL, 3),
  ('MAIN\\FIBU', 'BANK_KTO', NULL, 1800, NULL, 3);

-- Number ranges: VAL_INT = source, VAL_INT2 = next number, VAL_CHAR = format mask, VAL_INT3 = maximum length.
-- MAIN\NUMBERS: 2 delivery notes, 13 invoice drafts, 22 till receipts, 29 training and aborted receipts,
-- 31 debtor numbers, 98 article numbers, 99 customer numbers, -9 TSE ident numbers.
-- POS\REPORTNUMBER: 1 the Z numbers of till 1, -90 vouchers, -99 cash-book and cash-count numbers.
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_INT, VAL_CHAR, VAL_INT2, VAL_INT3) VALUES
  ('MAIN\\NUMBERS', '2', 2, '000000', 1, 6),
  ('MAIN\\NUMBERS', '13', 13, '000000', 1, 6),
  ('MAIN\\NUMBERS', '22', 22, '000000', 1, 6),
  ('MAIN\\NUMBERS', '29', 29, '000000', 1, 6),
  ('MAIN\\NUMBERS', '31', 31, '0', 10005, 6),
  ('MAIN\\NUMBERS', '98', 98, '000000', 100055, 6),
  ('MAIN\\NUMBERS', '99', 99, '0', 1005, 6),
  ('MAIN\\NUMBERS', '-9', -9, '000000', 1, 6),
  ('POS\\REPORTNUMBER', '1', 1, '000000', 1, 6),
  ('POS\\REPORTNUMBER', '-90', -90, '000000', 1, 6),
  ('POS\\REPORTNUMBER', '-99', -99, '000000', 1, 6);

-- Till 1 (the number the first start proposes): price level 1 instead of 5, its location, search by article
-- number or barcode, and the free receipt lines (their defaults would print the row labels).
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_TYP) VALUES
  ('KASSE1', 'PREISEBENE', NULL, 1, 3),
  ('KASSE1', 'KASSENSTANDORT', NULL, 1, 3),
  ('KASSE1', 'SUCHFELD', 'ARTNUMBARCODE', NULL, 1),
  ('KASSE1', 'BON_UEBERSCHRIFT1', 'KIVO Demo GmbH', NULL, 1),
  ('KASSE1', 'BON_UEBERSCHRIFT2', 'Hauptstraße 12', NULL, 1),
  ('KASSE1', 'BON_UEBERSCHRIFT3', '10115 Berlin', NULL, 1),
  ('KASSE1', 'BON_UNTERSCHRIFT1', 'Vielen Dank für Ihren Einkauf!', NULL, 1),
  ('KASSE1', 'BON_UNTERSCHRIFT2', 'Umtausch nur mit Kassenbon.', NULL, 1),
  ('KASSE1', 'BON_UNTERSCHRIFT3', '', NULL, 1),
  ('KASSE1', 'BON_USERFELD_1', '', NULL, 1),
  ('KASSE1', 'BON_USERFELD_2', '', NULL, 1),
  ('KASSE1', 'BON_USERFELD_3', '', NULL, 1),
  ('KASSE1', 'BON_USERFELD_4', '', NULL, 1),
  ('KASSE1', 'BON_USERFELD_5', '', NULL, 1);

-- Payment kinds (REC_ID = ZAHLART code); FIBU_KONTEN: the ledger account that takes the payments (SKR04).
INSERT INTO ZAHLUNGSARTEN (REC_ID, NAME, TEXT_KURZ, TEXT_LANG, FIBU_KONTEN) VALUES
  (1, 'Bar', 'Bar', 'Betrag bar erhalten.', '1600'),
  (5, 'Scheck', 'Scheck', 'Bezahlt mit Scheck am %ZDATUM%.', '1550'),
  (6, 'EC-Karte', 'EC-Karte', 'Bezahlt mit EC-Karte am %ZDATUM% um %ZUHRZEIT% Uhr.', '1460'),
  (-6, 'Kreditkarte', 'Kreditkarte', 'Bezahlt mit Kreditkarte am %ZDATUM% um %ZUHRZEIT% Uhr.', '1460');

-- Delivery methods for delivery notes.
INSERT INTO LIEFERARTEN (REC_ID, NAME, TEXT_LANG) VALUES
  (1, 'Abholung', 'Die Ware wird vom Kunden abgeholt.'),
  (2, 'Versand', 'Versand per Paketdienst.');

-- The bank account that the cash book offers for transfers (KONTOART 20, chart of accounts SKR04).
INSERT INTO FIBU_KONTEN (REC_ID, KONTORAHMEN, KONTO, KONTONAME, KONTOART) VALUES
  (1, 'SKR04', 1800, 'Bank', 20);
