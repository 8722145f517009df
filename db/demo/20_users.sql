-- Demo till users, their rights groups and staff cards.
-- chef / chef: manager (MA_ID 1, group 1 = every right); kasse / kasse: cashier (MA_ID 2, group 2).
-- USER_PASSWORD is the MD5 digest of the password as 32 lower-case hex digits (what the login compares).

INSERT INTO MITARBEITER (MA_ID, MA_NUMMER, LOGIN_NAME, ANZEIGE_NAME, USER_PASSWORD, GUELTIG_BIS, MAX_POSRABATT,
  VNAME, NAME, STRASSE, HAUSNR, LAND, PLZ, ORT, TELEFON, EMAIL) VALUES
  (1, '1', 'chef', 'Klaus Becker', 'cbb4581ba3ada1ddef9b431eef2660ce', NULL, 100,
   'Klaus', 'Becker', 'Hauptstraße', '12', 'DE', '10115', 'Berlin', '030 1234567-10', 'chef@kivo-demo.example'),
  (2, '2', 'kasse', 'Anna Schmidt', '0733e3755aa9f0271c30335e703809d1', NULL, 10,
   'Anna', 'Schmidt', 'Hauptstraße', '12', 'DE', '10115', 'Berlin', '030 1234567-20', 'kasse@kivo-demo.example');

-- Group membership rows (module 0, submodule 0): chef in group 1, kasse in group 2.
INSERT INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) VALUES
  (1, 1, 1, 0, 0, 0),
  (2, 2, 2, 0, 0, 0);

-- Rights of the cashier group 2 (group 1 needs no rows: it has every right). Rights word bits: 0x0001 open,
-- 0x1000 finish, 0x2000 print. Granted: 10010 finish and print receipts (0x3001), 10100 trade-group pad,
-- 10104 line discount, 10106 park a receipt, 10107 parked receipts, 10110 cancel a line and abort the receipt,
-- 10111 change the quantity, 10114 take lines over or back, 10200 article search, 10300 choose a customer,
-- 10980 quick-access pad. Not granted (manager only): VAT code 10101, description 10102, price 10103,
-- delivery note 10105, payment discount 10108, all parked receipts 10109, cancel a booked receipt 10112,
-- abort a parked receipt 10113, manager area 10500, pay back-office documents 10820, tenant change 10910,
-- settings 10925, journal page 10990.
INSERT INTO BENUTZERRECHTE (REC_ID, GRUPPEN_ID, USER_ID, MODUL_ID, SUBMODUL_ID, RECHTE) VALUES
  (10, 2, -1, 10010, 0, 12289),
  (11, 2, -1, 10100, 0, 1),
  (12, 2, -1, 10104, 0, 1),
  (13, 2, -1, 10106, 0, 1),
  (14, 2, -1, 10107, 0, 1),
  (15, 2, -1, 10110, 0, 1),
  (16, 2, -1, 10111, 0, 1),
  (17, 2, -1, 10114, 0, 1),
  (18, 2, -1, 10200, 0, 1),
  (19, 2, -1, 10300, 0, 1),
  (20, 2, -1, 10980, 0, 1);

-- Staff cards: the card reader types ten characters beginning with "MK".
INSERT INTO KARTEN (REC_ID, ID, TYP, GUID) VALUES
  (1, 1, 'M', 'MK00000001'),
  (2, 2, 'M', 'MK00000002');
