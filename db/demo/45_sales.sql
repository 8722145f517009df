-- What the demo till needs at the counter: weight and price barcodes (prefixes 21 and 22, all tills), the merging
-- of repeated articles, the customer display on COM1 with a two-line 20-character driver (scripts/demo puts a
-- pseudo-terminal behind COM1 and shows what arrives), and the software TSE at drive D with the till's client id.
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_TYP) VALUES
  ('KASSE_X', 'BENUTZE_EAN_GEWICHT', NULL, 1, 3),
  ('KASSE_X', 'WERT_EAN_GEWICHT', NULL, 1, 3),
  ('KASSE_X', 'BENUTZE_EAN_PREIS', NULL, 1, 3),
  ('KASSE_X', 'WERT_EAN_PREIS', NULL, 2, 3),
  ('KASSE1', 'ARTIKEL_ZUSAMMENFASSEN', NULL, 1, 3),
  ('KASSE1', 'DISPLAY', NULL, 1, 3),
  ('KASSE1', 'DISPLAYPORT', 'COM1', NULL, 1),
  ('KASSE1', 'DISPLAYTREIBER', 'DEMO-VFD', NULL, 1),
  ('KASSE1', 'DISPLAYPORTPARA', '9600,8,N,1', NULL, 1),
  ('KASSE1', 'TSE_MOUNT', 'D', NULL, 1),
  ('KASSE1', 'TSE_CLIENTID', 'KASSE1M1', NULL, 1);

-- The display driver: clear, then line 1 the article text, line 2 quantity, price and currency.
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'DEFAULT', 'DEMO-VFD', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'INIT', '\\x1B\\x40', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'CLEAR', '\\r\\n--------------------\\r\\n', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_00', 'Willkommen bei KIVO', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_10', '%8:-20.20s\\r\\n%3:7.3f x %4:7.2f %11:s', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_15', 'STORNO %8:-13.13s\\r\\n%3:7.3f x %4:7.2f %11:s', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_35', 'Summe %1:10.2f %5:s\\r\\nRueckgeld %4:7.2f', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_40', 'Kasse geschlossen', 1);
