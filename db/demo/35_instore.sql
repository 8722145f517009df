-- In-store barcodes of the demo: two articles sold by weight and one by price, with four-digit article numbers
-- as the shop's scales print them (prefix 21: weight "21 AAAA Z GGGGG P", prefix 22: price "22 AAAA Z PPPPP P").
-- Codes to try at the till:
--   2120010007504  Gouda am Stück, 0,750 kg        2120020012345  Rinderhack, 1,234 kg
--   2220030004993  Blumenstrauß for 4,99 €         2220030012509  Blumenstrauß for 12,50 €
INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, MATCHCODE, BARCODE, WARENGRUPPE, KURZNAME, KAS_NAME, LANGNAME, ME_ID,
  EK_PREIS, VK1, VK2, VK3, VK4, VK5, VK1B, VK2B, VK3B, VK4B, VK5B, STEUER_CODE, MENGE_AKT, MENGE_START, MENGE_MIN,
  MENGE_FLAG, SN_FLAG, FSK18_FLAG, VPE) VALUES
  (55, 'N', '2001', 'GOUDA', NULL, 4, 'Gouda am Stück', 'Gouda am Stück', 'Gouda jung, am Stück, je kg', 2,
   6.20, 11.1215, 10.5654, 11.1215, 11.1215, 11.1215, 11.90, 11.31, 11.90, 11.90, 11.90, 2, 40, 40, 0, 0, 'N', 'N', 0),
  (56, 'N', '2002', 'RINDERHACK', NULL, 4, 'Rinderhackfleisch', 'Rinderhackfleisch', 'Rinderhackfleisch, je kg', 2,
   5.10, 8.3178, 7.9019, 8.3178, 8.3178, 8.3178, 8.90, 8.46, 8.90, 8.90, 8.90, 2, 30, 30, 0, 0, 'N', 'N', 0),
  (57, 'N', '2003', 'BLUMENSTRAUSS', NULL, 7, 'Blumenstrauß', 'Blumenstrauß', 'Blumenstrauß nach Wahl', 1,
   2.00, 4.1933, 3.9836, 4.1933, 4.1933, 4.1933, 4.99, 4.74, 4.99, 4.99, 4.99, 1, 100, 100, 0, 0, 'N', 'N', 0);
