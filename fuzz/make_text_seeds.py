#!/usr/bin/python3
"""Seeds of the fuzz targets of the satellite metadata imports: a complete SPOT DIMAP document
and its variants (the forms the import's tests use). Usage: make_text_seeds.py SEEDS_FOLDER"""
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


def main():
    carpeta = os.path.join(sys.argv[1], "dimap")
    os.makedirs(carpeta, exist_ok=True)
    for nom, text in variants_dimap():
        with open(os.path.join(carpeta, nom + ".dim"), "w", encoding="latin-1", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
