#!/usr/bin/python3
"""Seeds of the fuzz targets of the satellite metadata imports: a complete SPOT DIMAP document,
Landsat MTL files and NLAPS headers, and their variants (the forms the imports' tests use). Usage: make_text_seeds.py SEEDS_FOLDER"""
import os
import re
import sys

DIMAP = '<?xml version="1.0" encoding="ISO-8859-1"?>\n<Dimap_Document name="scene.dim">\n  <Metadata_Id>\n    <METADATA_FORMAT version="1.1">DIMAP</METADATA_FORMAT>\n    <METADATA_PROFILE>SPOTSCENE_1A</METADATA_PROFILE>\n  </Metadata_Id>\n  <Dataset_Id>\n    <DATASET_NAME>SCENE 5 046-263 03/05/12 10:52:26 2 T</DATASET_NAME>\n    <COPYRIGHT>Copyright CNES 2003</COPYRIGHT>\n  </Dataset_Id>\n  <Dataset_Frame>\n    <Vertex><FRAME_LON>2.1</FRAME_LON><FRAME_LAT>41.5</FRAME_LAT></Vertex>\n    <Scene_Center><FRAME_LON>2.3519</FRAME_LON><FRAME_LAT>41.3869</FRAME_LAT><FRAME_ROW>5</FRAME_ROW></Scene_Center>\n    <SCENE_ORIENTATION>11.5</SCENE_ORIENTATION>\n  </Dataset_Frame>\n  <Coordinate_Reference_System>\n    <GEO_TABLES version="5.2">EPSG</GEO_TABLES>\n    <Horizontal_CS><HORIZONTAL_CS_TYPE>PROJECTED</HORIZONTAL_CS_TYPE><HORIZONTAL_CS_CODE>epsg:32631</HORIZONTAL_CS_CODE></Horizontal_CS>\n  </Coordinate_Reference_System>\n  <Production>\n    <DATASET_PRODUCER_NAME>SPOT IMAGE</DATASET_PRODUCER_NAME>\n    <DATASET_PRODUCER_URL href="http://www.spotimage.fr"/>\n    <DATASET_PRODUCTION_DATE>2003-05-14T09:30:12.000000</DATASET_PRODUCTION_DATE>\n    <PRODUCT_TYPE>STANDARD</PRODUCT_TYPE>\n    <PRODUCT_INFO>SPOT SCENE 2A</PRODUCT_INFO>\n    <JOB_ID>123456</JOB_ID>\n    <Production_Facility><SOFTWARE_NAME>ACCESS</SOFTWARE_NAME><SOFTWARE_VERSION>2.4</SOFTWARE_VERSION><PROCESSING_CENTER>TOULOUSE</PROCESSING_CENTER></Production_Facility>\n  </Production>\n  <Raster_Dimensions><NCOLS>20</NCOLS><NROWS>10</NROWS><NBANDS>3</NBANDS></Raster_Dimensions>\n  <Data_Access>\n    <DATA_FILE_FORMAT version="6.0">GEOTIFF</DATA_FILE_FORMAT>\n    <Data_File><DATA_FILE_PATH href="scene.tif"/></Data_File>\n  </Data_Access>\n  <Image_Display>\n    <Band_Display_Order><RED_CHANNEL>3</RED_CHANNEL><GREEN_CHANNEL>2</GREEN_CHANNEL><BLUE_CHANNEL>1</BLUE_CHANNEL></Band_Display_Order>\n    <Special_Value><SPECIAL_VALUE_INDEX>0</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>NODATA</SPECIAL_VALUE_TEXT></Special_Value>\n    <Special_Value><SPECIAL_VALUE_INDEX>255</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>SATURATED</SPECIAL_VALUE_TEXT></Special_Value>\n  </Image_Display>\n  <Image_Interpretation>\n    <Spectral_Band_Info><BAND_INDEX>1</BAND_INDEX><BAND_DESCRIPTION>XS1</BAND_DESCRIPTION><PHYSICAL_BIAS>0.5</PHYSICAL_BIAS><PHYSICAL_GAIN>1.25</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>\n    <Spectral_Band_Info><BAND_INDEX>2</BAND_INDEX><BAND_DESCRIPTION>XS2</BAND_DESCRIPTION><PHYSICAL_BIAS>0</PHYSICAL_BIAS><PHYSICAL_GAIN>1.6</PHYSICAL_GAIN><PHYSICAL_UNIT>EQUIVALENT RADIANCE (W.M-2.SR-1.UM-1)</PHYSICAL_UNIT></Spectral_Band_Info>\n    <Spectral_Band_Info><BAND_INDEX>3</BAND_INDEX><BAND_DESCRIPTION>XS3</BAND_DESCRIPTION><PHYSICAL_BIAS>-1.5</PHYSICAL_BIAS><PHYSICAL_GAIN>2</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>\n  </Image_Interpretation>\n  <Dataset_Sources>\n    <Source_Information>\n      <Scene_Source>\n        <GRID_REFERENCE>046263</GRID_REFERENCE>\n        <IMAGING_DATE>2003-05-12</IMAGING_DATE>\n        <IMAGING_TIME>10:52:26</IMAGING_TIME>\n        <MISSION>SPOT</MISSION>\n        <MISSION_INDEX>5</MISSION_INDEX>\n        <INSTRUMENT>HRG</INSTRUMENT>\n        <INSTRUMENT_INDEX>1</INSTRUMENT_INDEX>\n        <INCIDENCE_ANGLE>-3.25</INCIDENCE_ANGLE>\n        <VIEWING_ANGLE unit="deg">12.5</VIEWING_ANGLE>\n        <SUN_AZIMUTH unit="deg">145.2</SUN_AZIMUTH>\n        <SUN_ELEVATION unit="deg">63.1</SUN_ELEVATION>\n      </Scene_Source>\n    </Source_Information>\n  </Dataset_Sources>\n  <Data_Processing>\n    <PROCESSING_LEVEL>1A</PROCESSING_LEVEL>\n    <GEOMETRIC_PROCESSING>SYSTEM</GEOMETRIC_PROCESSING>\n    <RADIOMETRIC_PROCESSING>SYSTEM</RADIOMETRIC_PROCESSING>\n    <SPECTRAL_PROCESSING>NONE</SPECTRAL_PROCESSING>\n  </Data_Processing>\n  <Data_Strip>\n    <Ephemeris>\n      <SATELLITE_ALTITUDE>822000</SATELLITE_ALTITUDE>\n      <NADIR_LAT>41.2</NADIR_LAT>\n      <NADIR_LON>2.4</NADIR_LON>\n    </Ephemeris>\n  </Data_Strip>\n</Dimap_Document>\n'


def treu(text, element):
    return re.sub(r"<%s[ >].*?</%s>" % (element, element), "", text, count=1, flags=re.S)


def duplica(text, element):
    m = re.search(r"<%s[ >].*?</%s>" % (element, element), text, flags=re.S)
    return text[: m.start()] + m.group(0) + text[m.start():]


def variants_dimap():
    d = DIMAP
    yield "complete", d
    yield "profile_1b", d.replace("SPOTSCENE_1A", "SPOTSCENE_1B")
    yield "profile_other", d.replace("SPOTSCENE_1A", "SPOTVIEW")
    yield "version_2", d.replace('version="1.1"', 'version="2.0"')
    yield "version_none", d.replace(' version="1.1"', "")
    yield "not_dimap", d.replace(">DIMAP<", ">OTHER<")
    yield "ncols_differs", d.replace("<NCOLS>20", "<NCOLS>21")
    yield "nbands_letters", d.replace("<NBANDS>3", "<NBANDS>three")
    for e in ["Metadata_Id", "Production", "Dataset_Sources", "Image_Interpretation", "DATASET_NAME", "Data_Strip"]:
        yield "no_" + e.lower(), treu(d, e)
    for e in ["Metadata_Id", "Ephemeris", "Special_Value", "Source_Information", "Spectral_Band_Info"]:
        yield "two_" + e.lower(), duplica(d, e)
    yield "swir_hrv", d.replace(">HRG<", ">HRV<")
    yield "gain_0", d.replace("<PHYSICAL_GAIN>1.25", "<PHYSICAL_GAIN>0")
    yield "short_name", d.replace("SCENE 5 046-263 03/05/12 10:52:26 2 T", "SCENE 5 046-26")
    yield "segment", d.replace("SCENE 5 046-263 03/05/12 10:52:26 2 T", "SEGMENT  4 xxxxxx98/07/01 08:09:10.7")


MTL_ANTIC = 'GROUP = L1_METADATA_FILE\n  GROUP = METADATA_FILE_INFO\n    PRODUCT_CREATION_TIME = "2008-04-01T12:00:00Z"\n  END_GROUP = METADATA_FILE_INFO\n  GROUP = PRODUCT_METADATA\n    PROCESSING_SOFTWARE = "LPGS_9.0"\n    PRODUCT_TYPE = "L1T"\n    SPACECRAFT_ID = "Landsat7"\n    SENSOR_ID = "ETM+"\n    ACQUISITION_DATE = 2000-09-21\n    SCENE_CENTER_SCAN_TIME = 09:43:12.1234567Z\n    WRS_PATH = 181\n    STARTING_ROW = 68\n    BAND1_FILE_NAME = "L71181068_06820000921_B10.TIF"\n    BAND62_FILE_NAME = "L72181068_06820000921_B62.TIF"\n  END_GROUP = PRODUCT_METADATA\n  GROUP = MIN_MAX_RADIANCE\n    LMAX_BAND1 = 293.700\n    LMIN_BAND1 = -6.200\n    LMAX_BAND62 = 12.650\n    LMIN_BAND62 = 3.200\n  END_GROUP = MIN_MAX_RADIANCE\n  GROUP = PRODUCT_PARAMETERS\n    BAND1_GAIN = "L"\n    BAND6_GAIN2 = "H"\n    SUN_AZIMUTH = 100.5\n    SUN_ELEVATION = 50.25\n  END_GROUP = PRODUCT_PARAMETERS\n  GROUP = PROJECTION_PARAMETERS\n    SUN_AZIMUTH = 999\n    WRS_PATH = 999\n    LMAX_BAND1 = 999\n  END_GROUP = PROJECTION_PARAMETERS\nEND_GROUP = L1_METADATA_FILE\nEND\n'
MTL_NOU = 'GROUP = L1_METADATA_FILE\n  GROUP = METADATA_FILE_INFO\n    PRODUCT_CREATION_TIME = "2008-04-01T12:00:00Z"\n  END_GROUP = METADATA_FILE_INFO\n  GROUP = PRODUCT_METADATA\n    PROCESSING_SOFTWARE = "LPGS_9.0"\n    SPACECRAFT_ID = "LANDSAT_7"\n    SENSOR_ID = "ETM"\n    WRS_PATH = 181\n    WRS_ROW = 68\n    DATE_ACQUIRED = 2000-09-21\n    SCENE_CENTER_TIME = "09:43:12.1234567Z"\n    FILE_NAME_BAND_1 = "LE07_L1TP_181068_20000921_20170209_01_T1_B1.TIF"\n    FILE_NAME_BAND_6_VCID_2 = "LE07_L1TP_181068_20000921_20170209_01_T1_B6_VCID_2.TIF"\n  END_GROUP = PRODUCT_METADATA\n  GROUP = IMAGE_ATTRIBUTES\n    CLOUD_COVER = 5.00\n    SUN_AZIMUTH = 100.5\n    SUN_ELEVATION = 50.25\n  END_GROUP = IMAGE_ATTRIBUTES\n  GROUP = MIN_MAX_RADIANCE\n    RADIANCE_MAXIMUM_BAND_1 = 293.700\n    RADIANCE_MINIMUM_BAND_1 = -6.200\n    RADIANCE_MAXIMUM_BAND_6_VCID_2 = 12.650\n    RADIANCE_MINIMUM_BAND_6_VCID_2 = 3.200\n  END_GROUP = MIN_MAX_RADIANCE\n  GROUP = PRODUCT_PARAMETERS\n    GAIN_BAND_1 = "L"\n    GAIN_BAND_6_VCID_2 = "H"\n  END_GROUP = PRODUCT_PARAMETERS\nEND_GROUP = L1_METADATA_FILE\nEND\n'
MTL_OLI = 'GROUP = L1_METADATA_FILE\n  GROUP = PRODUCT_METADATA\n    SPACECRAFT_ID = "LANDSAT_8"\n    SENSOR_ID = "OLI_TIRS"\n    WRS_PATH = 198\n    WRS_ROW = 31\n    DATE_ACQUIRED = 2015-07-04\n    SCENE_CENTER_TIME = "10:35:40.5000000Z"\n    FILE_NAME_BAND_10 = "LC08_L1TP_198031_20150704_20170407_01_T1_B10.TIF"\n    FILE_NAME_BAND_1 = "LC08_L1TP_198031_20150704_20170407_01_T1_B1.TIF"\n    FILE_NAME_BAND_QUALITY = "LC08_L1TP_198031_20150704_20170407_01_T1_BQA.TIF"\n  END_GROUP = PRODUCT_METADATA\n  GROUP = MIN_MAX_RADIANCE\n    RADIANCE_MAXIMUM_BAND_1 = 764.38177\n    RADIANCE_MINIMUM_BAND_1 = -63.12245\n    RADIANCE_MAXIMUM_BAND_10 = 22.00180\n    RADIANCE_MINIMUM_BAND_10 = 0.10033\n  END_GROUP = MIN_MAX_RADIANCE\n  GROUP = RADIOMETRIC_RESCALING\n    RADIANCE_MULT_BAND_1 = 1.2627E-02\n    RADIANCE_ADD_BAND_1 = -63.13508\n    RADIANCE_MULT_BAND_10 = 3.3420E-04\n    RADIANCE_ADD_BAND_10 = 0.10000\n  END_GROUP = RADIOMETRIC_RESCALING\nEND_GROUP = L1_METADATA_FILE\nEND\n'


def variants_mtl():
    yield "older", MTL_ANTIC
    yield "newer", MTL_NOU
    yield "oli", MTL_OLI
    yield "no_time", MTL_ANTIC.replace("    SCENE_CENTER_SCAN_TIME = 09:43:12.1234567Z\n", "")
    yield "collection2", MTL_ANTIC.replace("L1_METADATA_FILE", "LANDSAT_METADATA_FILE")
    yield "tm", MTL_ANTIC.replace('"ETM+"', '"TM"').replace("Landsat7", "Landsat5")
    yield "outside", MTL_OLI.replace('"LC08_L1TP_198031_20150704_20170407_01_T1_B1.TIF"', '"..\\\\x\\\\B1.TIF"')
    many = "GROUP = L1_METADATA_FILE\nGROUP = PRODUCT_METADATA\n"
    many += "".join('FILE_NAME_BAND_1 = "f%d_B1.TIF"\n' % i for i in range(47))
    many += 'FILE_NAME_BAND_QUALITY = "q_BQA.TIF"\nEND_GROUP = PRODUCT_METADATA\nEND_GROUP = L1_METADATA_FILE\n'
    yield "fifty", many


def nlaps(satellit, sensor, guanys):
    s = satellit.ljust(10) + "Sensor:" + "." * 13 + sensor
    return ("NLAPS Version: 4.1\nSatellite: " + s + "\nPath/Strip no.: 198 Row:      031.00\n"
            "Sun Elevation: 45.5 Azimuth:        130.25\nScene center date: 1988 07 14 Time:  10:21:33.25\n"
            'Completion date: "2004 02 03" Completed at: 12:00:00\n' + guanys)


def variants_nlaps():
    guanys = "Band | Name Gain Offset\n3 | gain 0.766 -1.17 \n3 | gain 9.999 -9.99 \n4 | gain 0.807 -1.51 \n"
    yield "tm5", nlaps("Landsat-5", "TM", guanys)
    yield "tm4", nlaps("Landsat-4", "TM", guanys)
    yield "mss2", nlaps("Landsat-2", "MSS", "")
    yield "other", nlaps("Spot-4", "TM", "")
    yield "short", "Satellite: Landsat-5\nPath/Strip no.: 198\nSun Elevation: 4\nScene center date: 1988\nCompletion date: 2004\n1 |\n"


def escriu(carpeta, extensio, variants):
    os.makedirs(carpeta, exist_ok=True)
    for nom, text in variants:
        with open(os.path.join(carpeta, nom + extensio), "w", encoding="latin-1", newline="\n") as f:
            f.write(text)


def main():
    escriu(os.path.join(sys.argv[1], "dimap"), ".dim", variants_dimap())
    escriu(os.path.join(sys.argv[1], "landsat_mtl"), ".txt", variants_mtl())
    escriu(os.path.join(sys.argv[1], "nlaps"), ".txt", variants_nlaps())


if __name__ == "__main__":
    main()
