-- Loose produce sold by weight (the articles in kg, Bananen and Äpfel among them) has no packing unit (VPE 0), so
-- the weight typed or weighed is sold as it is. scripts/demo gives a demo database made before this file the same.
UPDATE ARTIKEL SET VPE=0 WHERE ME_ID=2;
