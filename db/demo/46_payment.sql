-- Paying at the demo till: the receipt printer on COM2 (scripts/demo puts a pseudo-terminal behind it and shows
-- what arrives) with a plain ESC/POS driver, receipts printed at once after booking, the drawer on the printer
-- opened after every sale, and the customer display's payment screens.
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_INT, VAL_TYP) VALUES
  ('KASSE1', 'BONDRUCKER', NULL, 1, 3),
  ('KASSE1', 'DRUCKERTREIBER', 'DEMO-BON', NULL, 1),
  ('KASSE1', 'DRUCKERPORT', 'COM2', NULL, 1),
  ('KASSE1', 'DRUCKERPORTPARA', '9600,8,N,1', NULL, 1),
  ('KASSE1', 'SOFORTDRUCK', NULL, 1, 3),
  ('KASSE1', 'SCHUBLADE_VORHANDEN', NULL, 1, 3),
  ('KASSE1', 'SCHUBLADE_OEFFNEN', NULL, 1, 3);

INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'DEFAULT', 'DEMO-BON', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'INIT', '\\x1B\\x40', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'BREIT_EIN', '\\x1B!\\x30', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'BREIT_AUS', '\\x1B!\\x00', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'HTAB', '\\t', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'RLFEED', '\\x0A', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'ABSCHNEIDEN', '\\x1DV\\x00', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'SCHUBLADE_AUF', '\\x1Bp\\x00\\x19\\xFA', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'UMLAUT_GR_AE', '\\x8E', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'UMLAUT_KL_AE', '\\x84', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'UMLAUT_GR_OE', '\\x99', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'UMLAUT_KL_OE', '\\x94', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'UMLAUT_GR_UE', '\\x9A', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'UMLAUT_KL_UE', '\\x81', 1),
  ('TREIBER\\BONDRUCKER\\DEMO-BON', 'UMLAUT_SS', '\\xE1', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_20', 'Summe %1:10.2f %2:s\\r\\nBitte zahlen', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_25', 'Summe %1:10.2f %3:s\\r\\n%2:-20.20s', 1),
  ('TREIBER\\KASSENDISPLAYS\\DEMO-VFD', 'BILD_30', 'Gegeben %3:8.2f %5:s\\r\\nRueckgeld %4:7.2f', 1);
