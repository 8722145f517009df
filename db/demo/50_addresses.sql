-- Demo customers (the till looks customer numbers up in KUNNUM1: typing K1000 finds number 1000) and
-- their customer cards (codes beginning with "KK").

INSERT INTO ADRESSEN (REC_ID, MATCHCODE, KUNNUM1, DEB_NUM, STATUS, ANREDE, NAME1, NAME2, STRASSE, HAUSNR,
  LAND, PLZ, ORT, TELE1, EMAIL, UST_NUM, WAEHRUNG, PR_EBENE, GRABATT, BRUTTO_FLAG, KUN_ZAHLART,
  NET_SKONTO, NET_TAGE, BRT_TAGE, KUN_SEIT, ERSTELLT, ERST_NAME) VALUES
  (1, 'MUSTERMANN', '1000', 10000, 1, 'Herr', 'Max Mustermann', NULL, 'Musterweg', '5',
   'DE', '10117', 'Berlin', '030 7654321', 'max.mustermann@example.org', NULL, '€', 1, 0, 'Y', 1,
   0, 0, 0, '2024-01-15', '2024-01-15', 'chef'),
  (2, 'MUSTERFRAU', '1001', 10001, 1, 'Frau', 'Erika Musterfrau', NULL, 'Marienplatz', '8',
   'DE', '80331', 'München', '089 1234567', 'erika.musterfrau@example.org', NULL, '€', 1, 0, 'Y', 1,
   0, 0, 0, '2024-02-01', '2024-02-01', 'chef'),
  (3, 'SCHULZ', '1002', 10002, 1, 'Firma', 'Schreibwaren Schulz KG', 'Einkauf', 'Mönckebergstraße', '3',
   'DE', '20095', 'Hamburg', '040 9876543', 'einkauf@schulz-schreibwaren.example', 'DE987654321', '€', 2, 0, 'N', 1,
   2, 10, 30, '2024-03-10', '2024-03-10', 'chef'),
  (4, 'ZUR LINDE', '1003', 10003, 1, 'Firma', 'Gasthaus Zur Linde', NULL, 'Domstraße', '20',
   'DE', '50667', 'Köln', '0221 555123', 'info@zurlinde.example', NULL, '€', 1, 3, 'Y', 1,
   0, 0, 0, '2024-04-20', '2024-04-20', 'chef'),
  (5, 'HUBER', '1004', 10004, 1, 'Herr', 'Franz Huber', NULL, 'Graben', '10',
   'AT', '1010', 'Wien', '+43 1 2345678', 'franz.huber@example.org', NULL, '€', 1, 0, 'Y', 1,
   0, 0, 0, '2024-05-05', '2024-05-05', 'chef');

INSERT INTO KARTEN (REC_ID, ID, TYP, GUID) VALUES
  (3, 1, 'K', 'KK00001000'),
  (4, 3, 'K', 'KK00001002');
