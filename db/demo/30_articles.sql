-- Demo articles: quantity units, the trade-group tree, 54 articles with EAN-13 barcodes, prices and stock,
-- special and graduated prices, serial numbers, a part list and the till's quick-access buttons.
-- Prices: VK1..VK5 net, VK1B..VK5B gross (VAT code 1 = 19 %, 2 = 7 %, 0 = none); each gross price is the net
-- price with VAT rounded to the cent. Level 2 is a reseller price (5 % less); levels 1, 3, 4 and 5 are the
-- list price, so a till on any price level sells at list price.

INSERT INTO MENGENEINHEIT (REC_ID, BEZEICHNUNG, ME_CODE) VALUES
  (1, 'Stück', 'H87'),
  (2, 'kg', 'KGM'),
  (3, 'l', 'LTR'),
  (4, 'Packung', 'PK');

-- Trade groups: TOP_ID -1 for a top group. STEUER_CODE is the VAT code of a free trade-group line, SORT the
-- order of the quick-access pages.
INSERT INTO WARENGRUPPEN (ID, TOP_ID, NAME, STEUER_CODE, SORT) VALUES
  (1, -1, 'Getränke', 1, 0),
  (2, 1, 'Wasser', 1, 1),
  (3, 1, 'Saft', 1, 2),
  (4, -1, 'Lebensmittel', 2, 3),
  (5, 4, 'Backwaren', 2, 4),
  (6, 4, 'Obst', 2, 5),
  (7, -1, 'Haushalt', 1, 6),
  (8, -1, 'Schreibwaren', 1, 7),
  (9, -1, 'Zeitschriften', 2, 8);

-- Articles 1..54: ARTNUM 100001..100054, BARCODE 40999990nnnn + check digit. Bananen and Äpfel (kg) ask for
-- the quantity (MENGE_FLAG 1) and have no packing unit (31_weight.sql), the Weinbrand is age-restricted, the
-- Wasserkocher is sold with serial numbers, the Schulset (ARTIKELTYP 'S') is a part list, the Briefmarke carries
-- no VAT (code 0).
INSERT INTO ARTIKEL (REC_ID, ARTIKELTYP, ARTNUM, MATCHCODE, BARCODE, WARENGRUPPE, KURZNAME, KAS_NAME, LANGNAME, ME_ID, EK_PREIS, VK1, VK2, VK3, VK4, VK5, VK1B, VK2B, VK3B, VK4B, VK5B, STEUER_CODE, MENGE_AKT, MENGE_START, MENGE_MIN, MENGE_FLAG, SN_FLAG, FSK18_FLAG) VALUES
  (1, 'N', '100001', 'MINERALWASSER', '4099999000012', 2, 'Mineralwasser still 1,0 l', 'Mineralwasser still 1,0 l', 'Natürliches Mineralwasser ohne Kohlensäure, 1,0-l-PET-Flasche', 1, 0.25, 0.4118, 0.395, 0.4118, 0.4118, 0.4118, 0.49, 0.47, 0.49, 0.49, 0.49, 1, 240, 240, 0, 0, 'N', 'N'),
  (2, 'N', '100002', 'MINERALWASSER', '4099999000029', 2, 'Mineralwasser spritzig 1,0 l', 'Mineralwasser spritzig 1,0 l', 'Natürliches Mineralwasser mit Kohlensäure, 1,0-l-PET-Flasche', 1, 0.25, 0.4118, 0.395, 0.4118, 0.4118, 0.4118, 0.49, 0.47, 0.49, 0.49, 0.49, 1, 240, 240, 0, 0, 'N', 'N'),
  (3, 'N', '100003', 'MINERALWASSER', '4099999000036', 2, 'Mineralwasser medium 0,5 l', 'Mineralwasser medium 0,5 l', 'Mineralwasser medium 0,5 l', 1, 0.2, 0.3277, 0.3109, 0.3277, 0.3277, 0.3277, 0.39, 0.37, 0.39, 0.39, 0.39, 1, 180, 180, 0, 0, 'N', 'N'),
  (4, 'N', '100004', 'HEILWASSER', '4099999000043', 2, 'Heilwasser 0,75 l', 'Heilwasser 0,75 l', 'Heilwasser 0,75 l', 1, 0.5, 0.8319, 0.7899, 0.8319, 0.8319, 0.8319, 0.99, 0.94, 0.99, 0.99, 0.99, 1, 60, 60, 0, 0, 'N', 'N'),
  (5, 'N', '100005', 'MINERALWASSER', '4099999000050', 2, 'Mineralwasser Kiste 12 x 1,0 l', 'Mineralwasser Kiste 12 x 1,0 l', 'Kiste mit 12 Flaschen Mineralwasser spritzig', 1, 2.77, 4.6134, 4.3866, 4.6134, 4.6134, 4.6134, 5.49, 5.22, 5.49, 5.49, 5.49, 1, 30, 30, 0, 0, 'N', 'N'),
  (6, 'N', '100006', 'APFELSAFT', '4099999000067', 3, 'Apfelsaft klar 1,0 l', 'Apfelsaft klar 1,0 l', 'Apfelsaft klar 1,0 l', 1, 0.65, 1.084, 1.0336, 1.084, 1.084, 1.084, 1.29, 1.23, 1.29, 1.29, 1.29, 1, 80, 80, 0, 0, 'N', 'N'),
  (7, 'N', '100007', 'ORANGENSAFT', '4099999000074', 3, 'Orangensaft 1,0 l', 'Orangensaft 1,0 l', 'Orangensaft aus Orangensaftkonzentrat', 1, 0.75, 1.2521, 1.1933, 1.2521, 1.2521, 1.2521, 1.49, 1.42, 1.49, 1.49, 1.49, 1, 80, 80, 0, 0, 'N', 'N'),
  (8, 'N', '100008', 'MULTIVITAMINSAFT', '4099999000081', 3, 'Multivitaminsaft 1,0 l', 'Multivitaminsaft 1,0 l', 'Multivitaminsaft 1,0 l', 1, 0.8, 1.3361, 1.2689, 1.3361, 1.3361, 1.3361, 1.59, 1.51, 1.59, 1.59, 1.59, 1, 50, 50, 0, 0, 'N', 'N'),
  (9, 'N', '100009', 'APFELSCHORLE', '4099999000098', 3, 'Apfelschorle 0,5 l', 'Apfelschorle 0,5 l', 'Apfelschorle 0,5 l', 1, 0.45, 0.7479, 0.7143, 0.7479, 0.7479, 0.7479, 0.89, 0.85, 0.89, 0.89, 0.89, 1, 120, 120, 0, 0, 'N', 'N'),
  (10, 'N', '100010', 'TRAUBENSAFT', '4099999000104', 3, 'Traubensaft rot 1,0 l', 'Traubensaft rot 1,0 l', 'Traubensaft rot 1,0 l', 1, 0.9, 1.5042, 1.4286, 1.5042, 1.5042, 1.5042, 1.79, 1.7, 1.79, 1.79, 1.79, 1, 40, 40, 0, 0, 'N', 'N'),
  (11, 'N', '100011', 'COLA', '4099999000111', 1, 'Cola 1,5 l', 'Cola 1,5 l', 'Cola 1,5 l', 1, 0.65, 1.084, 1.0336, 1.084, 1.084, 1.084, 1.29, 1.23, 1.29, 1.29, 1.29, 1, 90, 90, 0, 0, 'N', 'N'),
  (12, 'N', '100012', 'ZITRONENLIMONADE', '4099999000128', 1, 'Zitronenlimonade 1,0 l', 'Zitronenlimonade 1,0 l', 'Zitronenlimonade 1,0 l', 1, 0.5, 0.8319, 0.7899, 0.8319, 0.8319, 0.8319, 0.99, 0.94, 0.99, 0.99, 0.99, 1, 70, 70, 0, 0, 'N', 'N'),
  (13, 'N', '100013', 'EISTEE', '4099999000135', 1, 'Eistee Pfirsich 1,5 l', 'Eistee Pfirsich 1,5 l', 'Eistee Pfirsich 1,5 l', 1, 0.6, 1, 0.9496, 1, 1, 1, 1.19, 1.13, 1.19, 1.19, 1.19, 1, 60, 60, 0, 0, 'N', 'N'),
  (14, 'N', '100014', 'WEINBRAND', '4099999000142', 1, 'Weinbrand 0,7 l', 'Weinbrand 0,7 l', 'Weinbrand, 36 % vol. Abgabe nur an Personen ab 18 Jahren.', 1, 5.04, 8.395, 7.9748, 8.395, 8.395, 8.395, 9.99, 9.49, 9.99, 9.99, 9.99, 1, 12, 12, 0, 0, 'N', 'Y'),
  (15, 'N', '100015', 'BRÖTCHEN', '4099999000159', 5, 'Brötchen', 'Brötchen', 'Weizenbrötchen, frisch gebacken', 1, 0.2, 0.3271, 0.3084, 0.3271, 0.3271, 0.3271, 0.35, 0.33, 0.35, 0.35, 0.35, 2, 200, 200, 0, 0, 'N', 'N'),
  (16, 'N', '100016', 'ROGGENBROT', '4099999000166', 5, 'Roggenbrot 750 g', 'Roggenbrot 750 g', 'Roggenbrot 750 g', 1, 1.4, 2.3271, 2.215, 2.3271, 2.3271, 2.3271, 2.49, 2.37, 2.49, 2.49, 2.49, 2, 25, 25, 0, 0, 'N', 'N'),
  (17, 'N', '100017', 'VOLLKORNBROT', '4099999000173', 5, 'Vollkornbrot 500 g', 'Vollkornbrot 500 g', 'Vollkornbrot 500 g', 1, 1.28, 2.1402, 2.0374, 2.1402, 2.1402, 2.1402, 2.29, 2.18, 2.29, 2.29, 2.29, 2, 25, 25, 0, 0, 'N', 'N'),
  (18, 'N', '100018', 'LAUGENBREZEL', '4099999000180', 5, 'Laugenbrezel', 'Laugenbrezel', 'Laugenbrezel', 1, 0.39, 0.6449, 0.6168, 0.6449, 0.6449, 0.6449, 0.69, 0.66, 0.69, 0.69, 0.69, 2, 60, 60, 0, 0, 'N', 'N'),
  (19, 'N', '100019', 'CROISSANT', '4099999000197', 5, 'Croissant', 'Croissant', 'Croissant', 1, 0.5, 0.8318, 0.7944, 0.8318, 0.8318, 0.8318, 0.89, 0.85, 0.89, 0.89, 0.89, 2, 40, 40, 0, 0, 'N', 'N'),
  (20, 'N', '100020', 'BUTTERKUCHEN', '4099999000203', 5, 'Butterkuchen Stück', 'Butterkuchen Stück', 'Butterkuchen Stück', 1, 0.84, 1.3925, 1.3271, 1.3925, 1.3925, 1.3925, 1.49, 1.42, 1.49, 1.49, 1.49, 2, 20, 20, 0, 0, 'N', 'N'),
  (21, 'N', '100021', 'AEPFEL', '4099999000210', 6, 'Äpfel Elstar lose', 'Äpfel Elstar lose', 'Äpfel Elstar, Klasse I, Preis je kg', 2, 1.4, 2.3271, 2.215, 2.3271, 2.3271, 2.3271, 2.49, 2.37, 2.49, 2.49, 2.49, 2, 50, 50, 0, 1, 'N', 'N'),
  (22, 'N', '100022', 'BANANEN', '4099999000227', 6, 'Bananen lose', 'Bananen lose', 'Bananen, Preis je kg', 2, 0.95, 1.5794, 1.5047, 1.5794, 1.5794, 1.5794, 1.69, 1.61, 1.69, 1.69, 1.69, 2, 40, 40, 0, 1, 'N', 'N'),
  (23, 'N', '100023', 'ZITRONEN', '4099999000234', 6, 'Zitronen 500 g Netz', 'Zitronen 500 g Netz', 'Zitronen 500 g Netz', 1, 0.72, 1.2056, 1.1495, 1.2056, 1.2056, 1.2056, 1.29, 1.23, 1.29, 1.29, 1.29, 2, 30, 30, 0, 0, 'N', 'N'),
  (24, 'N', '100024', 'ORANGEN', '4099999000241', 6, 'Orangen 2 kg Netz', 'Orangen 2 kg Netz', 'Orangen 2 kg Netz', 1, 1.68, 2.7944, 2.6542, 2.7944, 2.7944, 2.7944, 2.99, 2.84, 2.99, 2.99, 2.99, 2, 20, 20, 0, 0, 'N', 'N'),
  (25, 'N', '100025', 'WEINTRAUBEN', '4099999000258', 6, 'Weintrauben hell 500 g', 'Weintrauben hell 500 g', 'Weintrauben hell 500 g', 1, 1.23, 2.0467, 1.9439, 2.0467, 2.0467, 2.0467, 2.19, 2.08, 2.19, 2.19, 2.19, 2, 20, 20, 0, 0, 'N', 'N'),
  (26, 'N', '100026', 'ERDBEEREN', '4099999000265', 6, 'Erdbeeren 500 g Schale', 'Erdbeeren 500 g Schale', 'Erdbeeren 500 g Schale', 1, 1.68, 2.7944, 2.6542, 2.7944, 2.7944, 2.7944, 2.99, 2.84, 2.99, 2.99, 2.99, 2, 15, 15, 0, 0, 'N', 'N'),
  (27, 'N', '100027', 'VOLLMILCH', '4099999000272', 4, 'Vollmilch 3,5 % 1,0 l', 'Vollmilch 3,5 % 1,0 l', 'Vollmilch 3,5 % 1,0 l', 3, 0.64, 1.0748, 1.0187, 1.0748, 1.0748, 1.0748, 1.15, 1.09, 1.15, 1.15, 1.15, 2, 60, 60, 0, 0, 'N', 'N'),
  (28, 'N', '100028', 'BUTTER', '4099999000289', 4, 'Butter 250 g', 'Butter 250 g', 'Butter 250 g', 1, 1.28, 2.1402, 2.0374, 2.1402, 2.1402, 2.1402, 2.29, 2.18, 2.29, 2.29, 2.29, 2, 40, 40, 0, 0, 'N', 'N'),
  (29, 'N', '100029', 'GOUDA', '4099999000296', 4, 'Gouda jung 400 g', 'Gouda jung 400 g', 'Gouda jung 400 g', 1, 1.96, 3.2617, 3.1028, 3.2617, 3.2617, 3.2617, 3.49, 3.32, 3.49, 3.49, 3.49, 2, 25, 25, 0, 0, 'N', 'N'),
  (30, 'N', '100030', 'SPAGHETTI', '4099999000302', 4, 'Spaghetti 500 g', 'Spaghetti 500 g', 'Spaghetti 500 g', 1, 0.56, 0.9252, 0.8785, 0.9252, 0.9252, 0.9252, 0.99, 0.94, 0.99, 0.99, 0.99, 2, 80, 80, 0, 0, 'N', 'N'),
  (31, 'N', '100031', 'KAFFEE', '4099999000319', 4, 'Kaffee gemahlen 500 g', 'Kaffee gemahlen 500 g', 'Röstkaffee, gemahlen, 500-g-Packung', 4, 3.92, 6.5327, 6.2056, 6.5327, 6.5327, 6.5327, 6.99, 6.64, 6.99, 6.99, 6.99, 2, 35, 35, 0, 0, 'N', 'N'),
  (32, 'N', '100032', 'SCHWARZER', '4099999000326', 4, 'Schwarzer Tee 25 Beutel', 'Schwarzer Tee 25 Beutel', 'Schwarzer Tee 25 Beutel', 4, 1, 1.6729, 1.5888, 1.6729, 1.6729, 1.6729, 1.79, 1.7, 1.79, 1.79, 1.79, 2, 30, 30, 0, 0, 'N', 'N'),
  (33, 'N', '100033', 'ZUCKER', '4099999000333', 4, 'Zucker 1 kg', 'Zucker 1 kg', 'Zucker 1 kg', 1, 0.67, 1.1121, 1.0561, 1.1121, 1.1121, 1.1121, 1.19, 1.13, 1.19, 1.19, 1.19, 2, 40, 40, 0, 0, 'N', 'N'),
  (34, 'N', '100034', 'MEHL', '4099999000340', 4, 'Weizenmehl Type 405 1 kg', 'Weizenmehl Type 405 1 kg', 'Weizenmehl Type 405 1 kg', 1, 0.44, 0.7383, 0.7009, 0.7383, 0.7383, 0.7383, 0.79, 0.75, 0.79, 0.79, 0.79, 2, 40, 40, 0, 0, 'N', 'N'),
  (35, 'N', '100035', 'SCHOKOLADE', '4099999000357', 4, 'Vollmilchschokolade 100 g', 'Vollmilchschokolade 100 g', 'Vollmilchschokolade 100 g', 1, 0.72, 1.2056, 1.1495, 1.2056, 1.2056, 1.2056, 1.29, 1.23, 1.29, 1.29, 1.29, 2, 100, 100, 0, 0, 'N', 'N'),
  (36, 'N', '100036', 'EIER', '4099999000364', 4, 'Eier Freiland 10 Stück', 'Eier Freiland 10 Stück', 'Eier Freiland 10 Stück', 4, 1.79, 2.9813, 2.8318, 2.9813, 2.9813, 2.9813, 3.19, 3.03, 3.19, 3.19, 3.19, 2, 30, 30, 0, 0, 'N', 'N'),
  (37, 'N', '100037', 'SPÜLMITTEL', '4099999000371', 7, 'Spülmittel 500 ml', 'Spülmittel 500 ml', 'Spülmittel 500 ml', 1, 0.63, 1.0504, 1, 1.0504, 1.0504, 1.0504, 1.25, 1.19, 1.25, 1.25, 1.25, 1, 40, 40, 0, 0, 'N', 'N'),
  (38, 'N', '100038', 'KÜCHENROLLE', '4099999000388', 7, 'Küchenrolle 4 Rollen', 'Küchenrolle 4 Rollen', 'Küchenrolle 4 Rollen', 4, 1.51, 2.5126, 2.3866, 2.5126, 2.5126, 2.5126, 2.99, 2.84, 2.99, 2.99, 2.99, 1, 30, 30, 0, 0, 'N', 'N'),
  (39, 'N', '100039', 'TOILETTENPAPIER', '4099999000395', 7, 'Toilettenpapier 8 Rollen', 'Toilettenpapier 8 Rollen', 'Toilettenpapier 8 Rollen', 4, 1.99, 3.3193, 3.1513, 3.3193, 3.3193, 3.3193, 3.95, 3.75, 3.95, 3.95, 3.95, 1, 30, 30, 0, 0, 'N', 'N'),
  (40, 'N', '100040', 'MÜLLBEUTEL', '4099999000401', 7, 'Müllbeutel 35 l 20 Stück', 'Müllbeutel 35 l 20 Stück', 'Müllbeutel 35 l 20 Stück', 4, 1, 1.6723, 1.5882, 1.6723, 1.6723, 1.6723, 1.99, 1.89, 1.99, 1.99, 1.99, 1, 30, 30, 0, 0, 'N', 'N'),
  (41, 'N', '100041', 'ALLZWECKREINIGER', '4099999000418', 7, 'Allzweckreiniger 1 l', 'Allzweckreiniger 1 l', 'Allzweckreiniger 1 l', 1, 0.9, 1.5042, 1.4286, 1.5042, 1.5042, 1.5042, 1.79, 1.7, 1.79, 1.79, 1.79, 1, 25, 25, 0, 0, 'N', 'N'),
  (42, 'N', '100042', 'BATTERIEN', '4099999000425', 7, 'Batterien AA 4 Stück', 'Batterien AA 4 Stück', 'Alkaline-Batterien Mignon AA, 1,5 V, 4er-Packung', 4, 2.52, 4.1933, 3.9832, 4.1933, 4.1933, 4.1933, 4.99, 4.74, 4.99, 4.99, 4.99, 1, 40, 40, 0, 0, 'N', 'N'),
  (43, 'N', '100043', 'LED', '4099999000432', 7, 'LED-Lampe E27 9 W', 'LED-Lampe E27 9 W', 'LED-Lampe E27 9 W', 1, 2.01, 3.3529, 3.1849, 3.3529, 3.3529, 3.3529, 3.99, 3.79, 3.99, 3.99, 3.99, 1, 20, 20, 0, 0, 'N', 'N'),
  (44, 'N', '100044', 'WASSERKOCHER', '4099999000449', 7, 'Wasserkocher 1,7 l', 'Wasserkocher 1,7 l', 'Wasserkocher aus Edelstahl, 1,7 l, 2200 W; wird mit Seriennummer verkauft', 1, 12.6, 21, 19.9496, 21, 21, 21, 24.99, 23.74, 24.99, 24.99, 24.99, 1, 5, 5, 0, 0, 'Y', 'N'),
  (45, 'N', '100045', 'KUGELSCHREIBER', '4099999000456', 8, 'Kugelschreiber blau', 'Kugelschreiber blau', 'Kugelschreiber blau', 1, 0.5, 0.8319, 0.7899, 0.8319, 0.8319, 0.8319, 0.99, 0.94, 0.99, 0.99, 0.99, 1, 100, 100, 0, 0, 'N', 'N'),
  (46, 'N', '100046', 'BLEISTIFT', '4099999000463', 8, 'Bleistift HB', 'Bleistift HB', 'Bleistift HB', 1, 0.25, 0.4118, 0.395, 0.4118, 0.4118, 0.4118, 0.49, 0.47, 0.49, 0.49, 0.49, 1, 100, 100, 0, 0, 'N', 'N'),
  (47, 'N', '100047', 'COLLEGEBLOCK', '4099999000470', 8, 'Collegeblock A4 kariert', 'Collegeblock A4 kariert', 'Collegeblock A4 kariert', 1, 1, 1.6723, 1.5882, 1.6723, 1.6723, 1.6723, 1.99, 1.89, 1.99, 1.99, 1.99, 1, 50, 50, 0, 0, 'N', 'N'),
  (48, 'N', '100048', 'BRIEFUMSCHLÄGE', '4099999000487', 8, 'Briefumschläge DIN lang 25 Stück', 'Briefumschläge DIN lang 25 Stück', 'Briefumschläge DIN lang 25 Stück', 4, 0.75, 1.2521, 1.1933, 1.2521, 1.2521, 1.2521, 1.49, 1.42, 1.49, 1.49, 1.49, 1, 40, 40, 0, 0, 'N', 'N'),
  (49, 'N', '100049', 'TEXTMARKER', '4099999000494', 8, 'Textmarker gelb', 'Textmarker gelb', 'Textmarker gelb', 1, 0.6, 1, 0.9496, 1, 1, 1, 1.19, 1.13, 1.19, 1.19, 1.19, 1, 60, 60, 0, 0, 'N', 'N'),
  (50, 'N', '100050', 'DRUCKERPAPIER', '4099999000500', 8, 'Druckerpapier A4 500 Blatt', 'Druckerpapier A4 500 Blatt', 'Druckerpapier A4 500 Blatt', 4, 3.02, 5.0336, 4.7815, 5.0336, 5.0336, 5.0336, 5.99, 5.69, 5.99, 5.99, 5.99, 1, 30, 30, 0, 0, 'N', 'N'),
  (51, 'N', '100051', 'BRIEFMARKE', '4099999000517', 8, 'Briefmarke 0,95 €', 'Briefmarke 0,95 €', 'Briefmarke für den Standardbrief (umsatzsteuerfrei)', 1, 0.57, 0.95, 0.9, 0.95, 0.95, 0.95, 0.95, 0.9, 0.95, 0.95, 0.95, 0, 200, 200, 0, 0, 'N', 'N'),
  (52, 'S', '100052', 'SCHULSET', '4099999000524', 8, 'Schulset', 'Schulset', 'Schulset: Collegeblock, Kugelschreiber, Bleistift und Textmarker (Stückliste)', 1, 2.26, 3.7731, 3.5882, 3.7731, 3.7731, 3.7731, 4.49, 4.27, 4.49, 4.49, 4.49, 1, 15, 15, 0, 0, 'N', 'N'),
  (53, 'N', '100053', 'TAGESZEITUNG', '4099999000531', 9, 'Tageszeitung', 'Tageszeitung', 'Tageszeitung', 1, 1.23, 2.0561, 1.9533, 2.0561, 2.0561, 2.0561, 2.2, 2.09, 2.2, 2.2, 2.2, 2, 20, 20, 0, 0, 'N', 'N'),
  (54, 'N', '100054', 'PROGRAMMZEITSCHRIFT', '4099999000548', 9, 'Programmzeitschrift', 'Programmzeitschrift', 'Programmzeitschrift', 1, 1.12, 1.8598, 1.7664, 1.8598, 1.8598, 1.8598, 1.99, 1.89, 1.99, 1.99, 1.99, 2, 15, 15, 0, 0, 'N', 'N');

-- Price rows. Graduated prices (PREIS_TYP 3, ADRESS_ID -99): from MENGEn pieces PREISn per cent off the level
-- price. Special prices (PREIS_TYP 6, ADRESS_ID -99): net PREIS..PREIS5 for levels 1..5, valid from a week
-- before the day the demo was loaded until a year after it.
INSERT INTO ARTIKEL_PREIS (REC_ID, ARTIKEL_ID, ADRESS_ID, PREIS_TYP, PREIS, MENGE2, PREIS2, MENGE3, PREIS3,
  MENGE4, PREIS4, MENGE5, PREIS5, RABATT, GUELTIG_VON, GUELTIG_BIS) VALUES
  (1, 1, -99, 3, 0, 6, 5, 12, 10, 0, 0, 0, 0, 0, NULL, NULL),
  (2, 45, -99, 3, 0, 10, 10, 50, 20, 0, 0, 0, 0, 0, NULL, NULL),
  (3, 31, -99, 6, 5.5981, 0, 5.5981, 0, 5.5981, 0, 5.5981, 0, 5.5981, 0,
     CURDATE() - INTERVAL 7 DAY, CURDATE() + INTERVAL 1 YEAR),
  (4, 35, -99, 6, 0.9252, 0, 0.9252, 0, 0.9252, 0, 0.9252, 0, 0.9252, 0,
     CURDATE() - INTERVAL 7 DAY, CURDATE() + INTERVAL 1 YEAR);

-- Serial numbers of the Wasserkocher in stock.
INSERT INTO ARTIKEL_SERNUM (SNUM_ID, ARTIKEL_ID, SERNUMMER, STATUS) VALUES
  (1, 44, 'WK17-2501-0001', 'LAGER'),
  (2, 44, 'WK17-2501-0002', 'LAGER'),
  (3, 44, 'WK17-2501-0003', 'LAGER'),
  (4, 44, 'WK17-2501-0004', 'LAGER'),
  (5, 44, 'WK17-2501-0005', 'LAGER');

-- Part list of the Schulset (52): Collegeblock, Kugelschreiber, two Bleistifte, Textmarker.
INSERT INTO ARTIKEL_STUECKLIST (REC_ID, ART_ID, ARTIKEL_ART, MENGE) VALUES
  (52, 47, 'STL', 1),
  (52, 45, 'STL', 1),
  (52, 46, 'STL', 2),
  (52, 49, 'STL', 1);

-- Quick-access buttons of till 1 (the pads show the rows of every till while KASSE_X SAME_ARTICLE and
-- SAME_TRADEGROUP keep their default). Article buttons have WG_ID -1 and take their page from the article's
-- trade group; trade-group buttons have ARTIKEL_ID -1 and book a free line of the group for the price typed
-- first. FARBE is a Windows colour value (0: the default colour); KURZNAME NULL shows the article's till name.
INSERT INTO ARTIKEL_SCHNELLZUGRIFF (REC_ID, KASSEN_ID, ARTIKEL_ID, WG_ID, FARBE, FONT_FARBE, FONT_GROESSE,
  FONT_FETT, PREIS_ANZEIGEN, SORT, KATEGORIE_NAME, KURZNAME, BUTTON_BREITE, BUTTON_HOEHE) VALUES
  (1, 1, 15, -1, 8454143, 0, 10, 1, 1, 1, NULL, 'Brötchen', 120, 70),
  (2, 1, 18, -1, 8454143, 0, 10, 1, 1, 2, NULL, 'Brezel', 120, 70),
  (3, 1, 19, -1, 8454143, 0, 10, 1, 1, 3, NULL, 'Croissant', 120, 70),
  (4, 1, 17, -1, 8454143, 0, 10, 1, 1, 4, NULL, 'Vollkornbrot', 120, 70),
  (5, 1, 20, -1, 8454143, 0, 10, 1, 1, 5, NULL, 'Butterkuchen', 120, 70),
  (6, 1, 21, -1, 8453888, 0, 10, 1, 1, 1, NULL, 'Äpfel (kg)', 120, 70),
  (7, 1, 22, -1, 8453888, 0, 10, 1, 1, 2, NULL, 'Bananen (kg)', 120, 70),
  (8, 1, 1, -1, 16760960, 0, 10, 1, 1, 1, NULL, 'Wasser still', 120, 70),
  (9, 1, 2, -1, 16760960, 0, 10, 1, 1, 2, NULL, 'Wasser spritzig', 120, 70),
  (10, 1, 11, -1, 0, 0, 10, 1, 1, 1, NULL, NULL, 120, 70),
  (11, 1, 27, -1, 0, 0, 10, 1, 1, 1, NULL, 'Vollmilch', 120, 70),
  (12, 1, 31, -1, 0, 0, 10, 1, 1, 2, NULL, 'Kaffee', 120, 70),
  (13, 1, 53, -1, 0, 0, 10, 1, 1, 1, NULL, NULL, 120, 70),
  (14, 1, -1, 5, 8454143, 0, 10, 1, 0, 1, NULL, NULL, 120, 70),
  (15, 1, -1, 6, 8453888, 0, 10, 1, 0, 2, NULL, NULL, 120, 70),
  (16, 1, -1, 1, 16760960, 0, 10, 1, 0, 3, NULL, NULL, 120, 70),
  (17, 1, -1, 8, 0, 0, 10, 1, 0, 4, NULL, NULL, 120, 70),
  (18, 1, -1, 9, 0, 0, 10, 1, 0, 5, NULL, 'Zeitschrift', 120, 70);
